// Tests of the percept presets: each preset sets exactly its column.
#include "engine/model/percept.h"

#include <gtest/gtest.h>

#include "engine/model/engine_state.h"
#include "engine/compiler/commands.h"

namespace morvane {
namespace {

/// Every option a preset may touch, as one text, so whole columns compare at once.
std::string dump(const EngineOptions& o) {
  // Each flag becomes T or F and each text is converted with to_utf8, so one string comparison
  // checks a whole column and a failure shows every field.
  auto b = [](bool v) { return v ? "T" : "F"; };
  std::string s;
  s += std::string("ncor=") + b(o.no_change_outside_result) + " nat=" + b(o.native_separators) +
       " glob=" + b(o.separators_are_global) + " num=" + b(o.recognize_numbers) + " wcs=" + b(o.word_case_sensitive) +
       " kcs=" + b(o.keyword_case_sensitive) + " ind=" + b(o.make_indent_at_each_state) +
       " scs=" + b(o.separator_case_sensitive) + " each=" + b(o.each_char_is_separator) +
       " oc=" + to_utf8(o.output_case) + " echo=" + b(o.output_text_to_console) + " str=" + b(o.recognize_strings) +
       " vb=" + b(o.recognize_vb_strings) + " qm=" + b(o.tz_strip_qmarks) + " tw=" + to_utf8(o.tz_word_case) +
       " ts=" + to_utf8(o.tz_separator_case) + " ti=" + to_utf8(o.tz_id_case) + " tk=" + to_utf8(o.tz_keyword_case) +
       " tstr=" + to_utf8(o.tz_string_case) + " conv=" + to_utf8(o.tz_conv_str);
  return s;
}

/// Options set to the opposite of every preset, so that a preset must write each one.
void scramble(EngineOptions& o) {
  // Sets the fields the presets give fixed values to the other value, so a field a preset left
  // unwritten would show up in dump.
  o.no_change_outside_result = false;
  o.native_separators = !o.native_separators;
  o.separators_are_global = !o.separators_are_global;
  o.recognize_numbers = !o.recognize_numbers;
  o.make_indent_at_each_state = true;
  o.each_char_is_separator = true;
  o.tz_strip_qmarks = true;
  // No preset writes "X", so any text field a preset skipped would still read X.
  o.output_case = u"X";
  o.tz_word_case = o.tz_separator_case = o.tz_id_case = o.tz_keyword_case = u"X";
  o.tz_string_case = o.tz_conv_str = u"X";
  // False, so GENERIC must be seen setting echo to true.
  o.output_text_to_console = false;
}

// tstr is empty in every column because apply always clears tz_string_case; oc is empty only in
// VBSCRIPT.
const char* kGeneric =
    "ncor=T nat=T glob=T num=F wcs=T kcs=T ind=F scs=T each=F oc=N echo=T str=F vb=F qm=F "
    "tw= ts= ti= tk= tstr= conv=";
const char* kVbscript =
    "ncor=T nat=T glob=T num=T wcs=F kcs=F ind=F scs=F each=F oc= echo=F str=T vb=T qm=F "
    "tw=L ts=L ti=L tk=L tstr= conv=P";
const char* kHtml =
    "ncor=T nat=F glob=F num=F wcs=T kcs=T ind=F scs=T each=F oc=N echo=F str=F vb=F qm=F "
    "tw= ts= ti= tk= tstr= conv=";

TEST(PerceptTest, EachPresetSetsItsWholeColumn) {
  struct Case {
    const char16_t* value;
    const char* want;
  } cases[] = {{u"GENERIC", kGeneric},   {u"generic", kGeneric}, {u"vbscript", kVbscript},
               {u"VBScript", kVbscript}, {u"Html", kHtml},       {u"HTML", kHtml}};
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.value));
    EngineState st;
    scramble(st.schema.edit_options());
    ApplyPercept(st, c.value);
    EXPECT_EQ(dump(st.schema.options()), c.want);
  }
}

TEST(PerceptTest, UnknownValueChangesNothing) {
  // A trailing space and a bare prefix ("VB") match nothing: the comparison is exact after
  // upper-casing, and the empty text matches no preset.
  for (const char16_t* value : {u"Basic", u"", u"GENERIC ", u"VB"}) {
    SCOPED_TRACE(to_utf8(value));
    EngineState st;
    scramble(st.schema.edit_options());
    const std::string before = dump(st.schema.options());
    ApplyPercept(st, value);
    EXPECT_EQ(dump(st.schema.options()), before);
  }
}

TEST(PerceptTest, OnlyGenericTouchesConsoleEcho) {
  for (const char16_t* value : {u"VBSCRIPT", u"HTML"}) {
    EngineState st;
    // Tried with echo both true and false, so a preset forcing either value would fail.
    st.schema.edit_options().output_text_to_console = true;
    ApplyPercept(st, value);
    EXPECT_TRUE(st.schema.options().output_text_to_console);
    st.schema.edit_options().output_text_to_console = false;
    ApplyPercept(st, value);
    EXPECT_FALSE(st.schema.options().output_text_to_console);
  }
  EngineState st;
  st.schema.edit_options().output_text_to_console = false;
  // Only GENERIC turns a false echo into true.
  ApplyPercept(st, u"GENERIC");
  EXPECT_TRUE(st.schema.options().output_text_to_console);
}

TEST(PerceptTest, InitOptionsGivesGenericDefaults) {
  EngineState st;
  scramble(st.schema.edit_options());
  st.schema.set_indent(u"\t");
  // InitOptions must give the GENERIC column, and it also resets the indent from the tab set above
  // to three spaces.
  InitOptions(st);
  EXPECT_EQ(dump(st.schema.options()), kGeneric);
  EXPECT_EQ(st.schema.indent(), u"   ");
  EXPECT_EQ(st.schema.options().percept, u"GENERIC");
  EXPECT_FALSE(st.schema.options().recognize_vb_strings);
}

}  // namespace
}  // namespace morvane

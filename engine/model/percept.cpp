// The percept presets GENERIC, VBSCRIPT and HTML. Each preset sets exactly
// the options of its column; HTML and VBSCRIPT leave output_text_to_console
// as it is. Tested in percept_test.cpp.
#include "engine/model/percept.h"

#include "engine/model/engine_state.h"

namespace morvane {

namespace {

/// One column of the preset table.
struct Preset {
  const char16_t* name;
  bool native_separators;
  bool separators_are_global;
  bool recognize_numbers;
  bool case_sensitive;  ///< word, keyword and separator case sensitivity
  const char16_t* output_case;
  bool sets_console_echo;   ///< only GENERIC touches output_text_to_console
  bool strings;             ///< recongnize_strings and recognize_vb_strings
  const char16_t* tz_case;  ///< tz_word/separator/id/keyword_case
  const char16_t* tz_conv_str;
};

constexpr Preset kPresets[] = {
    {u"GENERIC", true, true, false, true, u"N", true, false, u"", u""},
    {u"VBSCRIPT", true, true, true, false, u"", false, true, u"L", u"P"},
    {u"HTML", false, false, false, true, u"N", false, false, u"", u""},
};

void apply(EngineOptions& o, const Preset& p) {
  o.no_change_outside_result = true;
  o.native_separators = p.native_separators;
  o.separators_are_global = p.separators_are_global;
  o.recognize_numbers = p.recognize_numbers;
  o.word_case_sensitive = p.case_sensitive;
  o.keyword_case_sensitive = p.case_sensitive;
  o.make_indent_at_each_state = false;
  o.separator_case_sensitive = p.case_sensitive;
  o.each_char_is_separator = false;
  o.output_case = p.output_case;
  if (p.sets_console_echo) o.output_text_to_console = true;
  o.recognize_strings = p.strings;
  o.recognize_vb_strings = p.strings;
  o.tz_strip_qmarks = false;
  o.tz_word_case = p.tz_case;
  o.tz_separator_case = p.tz_case;
  o.tz_id_case = p.tz_case;
  o.tz_keyword_case = p.tz_case;
  o.tz_string_case.clear();
  o.tz_conv_str = p.tz_conv_str;
  o.percept = p.name;
}

}  // namespace

void ApplyPercept(EngineState& st, const Text& value) {
  const Text name = upper(value);
  for (const Preset& p : kPresets) {
    if (name == p.name) {
      apply(st.schema.edit_options(), p);
      return;
    }
  }
}

}  // namespace morvane

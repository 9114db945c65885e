// Tests of the command processor: options and switches, parameter forms and
// the run-time help.
#include "engine/schema/commands.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/object/engine_state.h"
#include "engine/object/fake_console.h"

namespace morvane {
namespace {

// Each test case builds its own Engine, so no case sees state left by another. All output lands in
// the FakeConsole.
struct Engine {
  EngineState st;
  std::shared_ptr<FakeConsole> console = std::make_shared<FakeConsole>();
  Engine() {
    st.output.desktop_mode = true;
    st.output.console = console;
    InitOptions(st);
  }
  /// Everything written so far, split into lines at CRLF.
  std::vector<Text> lines() const {
    std::vector<Text> out;
    const Text& all = console->all;
    size_t start = 0;
    // Each CRLF closes one line, and p + 2 skips its two characters. For example, a CRLF b gives a
    // and b.
    for (size_t p; (p = all.find(CRLF, start)) != Text::npos; start = p + 2)
      out.push_back(all.substr(start, p - start));
    // A tail with no CRLF after it becomes the last line. A trailing CRLF adds no empty line, so a
    // CRLF gives just a.
    if (start < all.size()) out.push_back(all.substr(start));
    return out;
  }
};

// Single letters let one reader join several flags into a short text such as TF.
Text tf(bool b) { return b ? u"T" : u"F"; }

// Readers that show one option or switch as a short text.
using Reader = std::function<Text(const EngineState&)>;
const Reader kDebug = [](const EngineState& s) { return tf(s.control.debug); };
// The ddebug flag comes first and debug second, so FT means ddebug is off but debug is still on.
const Reader kDdebug = [](const EngineState& s) { return tf(s.control.ddebug) + tf(s.control.debug); };
const Reader kPdebug = [](const EngineState& s) { return tf(s.control.pdebug) + tf(s.control.debug); };
const Reader kCases = [](const EngineState& s) {
  return tf(s.options.word_case_sensetive) + tf(s.options.keyword_case_sensetive) +
         tf(s.options.separator_case_sensetive);
};
// The first letter is text_terminated and the second is projects_stopped.
const Reader kRunFlags = [](const EngineState& s) {
  return tf(s.control.text_terminated) + tf(s.control.projects_stopped);
};

// A case runs a single command on a fresh engine. It checks both whether RunCommand handled it and
// what the reader then shows. Cases that expect F after switching something off use before to turn
// it on first, so an unchanged default cannot pass by accident.
TEST(CommandsTest, OptionsAndSwitches) {
  struct Case {
    const char16_t* name;
    const char16_t* parameter;
    bool handled;
    Reader read;
    const char16_t* want;
    // When before is left out it stays null, and the loop skips it.
    std::function<void(EngineState&)> before = nullptr;
  };
  const auto debug_on = [](EngineState& s) { s.control.debug = true; };
  const Case cases[] = {
      // Boolean parameter forms.
      {u"debug", u"", true, kDebug, u"T"},
      {u"debug", u"0", true, kDebug, u"F", debug_on},
      {u"debug", u"1", true, kDebug, u"T"},
      {u"debug", u"N", true, kDebug, u"F", debug_on},
      {u"debug", u"False", true, kDebug, u"F", debug_on},
      {u"debug", u"t", true, kDebug, u"T"},
      {u"debug", u"yes", true, kDebug, u"T"},
      {u"debug", u"x", true, kDebug, u"F", debug_on},
      // Option names are case-sensitive.
      {u"Debug", u"", false, kDebug, u"F"},
      {u"Debug", u"T", false, kDebug, u"F"},
      {u"DEBUG", u"", false, kDebug, u"F"},
      // ddebug and pdebug switch debug on with them, never off.
      {u"pdebug", u"Y", true, kPdebug, u"TT"},
      {u"pdebug", u"N", true, kPdebug, u"FF"},
      {u"pdebug", u"N", true, kPdebug, u"FT", debug_on},
      {u"ddebug", u"", true, kDdebug, u"TT"},
      {u"ddebug", u"0", true, kDdebug, u"FT", debug_on},
      // Text options: case options upper-cased, indent as written.
      {u"output_case", u"u", true, [](const EngineState& s) { return s.options.output_case; }, u"U"},
      {u"tz_word_case", u"l", true, [](const EngineState& s) { return s.options.tz_word_case; }, u"L"},
      {u"tz_separator_case", u"up", true, [](const EngineState& s) { return s.options.tz_separator_case; }, u"UP"},
      {u"tz_keyword_case", u"u", true, [](const EngineState& s) { return s.options.tz_keyword_case; }, u"U"},
      {u"tz_string_case", u"l", true, [](const EngineState& s) { return s.options.tz_string_case; }, u"L"},
      {u"tz_id_case", u"u", true, [](const EngineState& s) { return s.options.tz_id_case; }, u"U"},
      {u"tz_conv_str", u"p", true, [](const EngineState& s) { return s.options.tz_conv_str; }, u"P"},
      {u"indent", u" \tx", true, [](const EngineState& s) { return s.indent; }, u" \tx"},
      {u"indent", u"", true, [](const EngineState& s) { return s.indent; }, u""},
      // Tokenizer and output switches.
      {u"tokens_case_sensetive", u"No", true, kCases, u"FFF"},
      {u"tokens_case_sensetive", u"", true, kCases, u"TTT"},
      {u"word_case_sensetive", u"n", true, kCases, u"FTT"},
      {u"keyword_case_sensetive", u"n", true, kCases, u"TFT"},
      {u"separator_case_sensetive", u"n", true, kCases, u"TTF"},
      {u"recongnize_strings", u"", true, [](const EngineState& s) { return tf(s.options.recongnize_strings); }, u"T"},
      {u"recognize_vb_strings", u"Y", true, [](const EngineState& s) { return tf(s.options.recognize_vb_strings); }, u"T"},
      {u"each_char_is_separator", u"1", true, [](const EngineState& s) { return tf(s.options.each_char_is_separator); }, u"T"},
      {u"separators_are_global", u"F", true, [](const EngineState& s) { return tf(s.options.separators_are_global); }, u"F"},
      {u"native_separators", u"no", true, [](const EngineState& s) { return tf(s.options.native_separators); }, u"F"},
      {u"recognize_numbers", u"true", true, [](const EngineState& s) { return tf(s.options.recognize_numbers); }, u"T"},
      {u"make_indent_at_each_state", u"", true, [](const EngineState& s) { return tf(s.options.make_indent_at_each_state); }, u"T"},
      {u"tz_strip_qmarks", u"y", true, [](const EngineState& s) { return tf(s.options.tz_strip_qmarks); }, u"T"},
      {u"output_text_to_console", u"N", true, [](const EngineState& s) { return tf(s.options.output_text_to_console); }, u"F"},
      {u"no_change_outside_result", u"0", true, [](const EngineState& s) { return tf(s.options.no_change_outside_result); }, u"F"},
      // Run switches.
      {u"skip_project", u"", true, [](const EngineState& s) { return tf(s.run.skip_project); }, u"T"},
      {u"save_file_mode", u"N", true, [](const EngineState& s) { return tf(s.run.save_file_mode); }, u"F"},
      {u"block_html_encoding", u"", true, [](const EngineState& s) { return tf(s.run.block_html_encoding); }, u"T"},
      {u"suspend", u"Y", true, [](const EngineState& s) { return tf(s.control.suspend); }, u"T"},
      {u"restart_project", u"N", true, [](const EngineState& s) { return tf(s.run.restart_project); }, u"T"},
      {u"end", u"", true, kRunFlags, u"TF"},
      {u"end_text", u"N", true, kRunFlags, u"TF"},
      {u"stop", u"", true, kRunFlags, u"TT"},
      {u"End", u"", false, kRunFlags, u"FF"},
      // Percept: upper-cased value; an unknown one changes nothing.
      {u"percept", u"vbscript", true, [](const EngineState& s) { return s.options.percept + tf(s.options.recognize_numbers); }, u"VBSCRIPTT"},
      {u"percept", u"Basic", true, [](const EngineState& s) { return s.options.percept + tf(s.options.recognize_numbers); }, u"GENERICF"},
      // Not commands at all.
      {u"nothing", u"", false, kDebug, u"F"},
      {u"", u"", false, kDebug, u"F"},
      {u"help ", u"", false, kDebug, u"F"},
  };
  // The kind argument is always p here, because none of these commands reads it.
  for (const Case& c : cases) {
    // A failure is labelled name.parameter, for example debug.x, to show which case broke.
    SCOPED_TRACE(to_utf8(Text(c.name) + u"." + c.parameter));
    Engine e;
    if (c.before) c.before(e.st);
    EXPECT_EQ(RunCommand(e.st, c.name, c.parameter, u"p"), c.handled);
    EXPECT_EQ(c.read(e.st), Text(c.want));
  }
}

// With debug off the indent command writes nothing. Once debug is on it writes one marker line
// ending in CRLF, with the indent between the markers.
TEST(CommandsTest, IndentWritesItsLineOnlyWithDebug) {
  Engine e;
  RunCommand(e.st, u"indent", u"--", u"p");
  EXPECT_TRUE(e.console->all.empty());
  e.st.control.debug = true;
  RunCommand(e.st, u"indent", u"\t", u"P");
  EXPECT_EQ(e.console->all, u"INDENT CONSTANT=\t<END OF INDENT CONSTANT>\r\n");
}

/// The help of an engine with default options, line for line.
std::vector<Text> default_help() {
  // These are the help lines after InitOptions, with save_file_mode set to True by the tests.
  // SALPH_ClusterSeparator.. is the name, the dot that separates, and the dot that is its value.
  return {
      u"",
      u"",
      u"HELP. RUN-TIME AND COMPILE-TIME COMMANDS AND COMPILER CURRENT VALUES.",
      u"",
      u"help or ?  - sets help; no parameters; ",
      u"",
      u"Commands can have a parameter.",
      u"\".\" separates command and parameter.",
      u"",
      u"suspend.False",
      u"debug.False",
      u"ddebug.False  - sets \"detailed debug\" and \"debug\";",
      u"pdebug.False  - sets program debug;",
      u"save_file_mode.True",
      u"block_html_encoding.False",
      u"clear_global_queue.",
      u"recongnize_strings.False",
      u"recognize_vb_strings.False",
      u"output_case.N",
      u"indent - sets indent; current value=   <END OF INDENT CONSTANT>",
      u"separators_are_global.True",
      u"skip_project.False",
      u"native_separators.True",
      u"no_change_outside_result.True",
      u"recognize_numbers.False",
      u"word_case_sensetive.True",
      u"keyword_case_sensetive.True",
      u"make_indent_at_each_state.False",
      u"separator_case_sensetive.True",
      u"each_char_is_separator.False",
      u"tz_strip_qmarks.False",
      u"tz_conv_str.",
      u"tz_word_case.",
      u"tz_separator_case.",
      u"tz_id_case.",
      u"tz_keyword_case.",
      u"tz_string_case.",
      u"output_text_to_console.True",
      u"",
      u"Input-only:",
      u"percept. input your value: VBScript or Generic.",
      u"tokens_case_sensetive input your value: Yes or No; Yes recognizes case for words, separators, and keywords;",
      u"",
      u"To partially change schema-alphabet:",
      u"SALPH_StateEsc.=",
      u"SALPH_ShiftUp.>",
      u"SALPH_ShiftDown.<",
      u"SALPH_Event.+",
      u"SALPH_Late_Event.*",
      u"SALPH_Immidiate.|",
      u"SALPH_Action.:",
      u"SALPH_Comment.'",
      u"SALPH_ClusterSeparator..",
      u"ALPH_Variable.$",
      u"ALPH_EscInText.\\",
      u"ALPH_TextStringEsc.\"",
      u"END OF HELP",
      u"===========",
      u"",
  };
}

void expect_lines(const std::vector<Text>& got, const std::vector<Text>& want) {
  for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    EXPECT_EQ(to_utf8(i < got.size() ? got[i] : u"<missing>"),
              to_utf8(i < want.size() ? want[i] : u"<none>"));
  }
}

TEST(CommandsTest, HelpListsDefaultsLineForLine) {
  Engine e;
  // InitOptions does not set this switch true, yet default_help lists save_file_mode.True, so it
  // is set here by hand.
  e.st.run.save_file_mode = true;
  PrintRunTimeHelp(e.st);
  expect_lines(e.lines(), default_help());
  // Every item is one writeln of its own.
  EXPECT_EQ(e.console->calls.size(), default_help().size() - 2);
}

// The expected text checks that both names lead to the same help output.
TEST(CommandsTest, HelpAndQuestionMarkAreTheHelpCommand) {
  for (const char16_t* name : {u"help", u"?"}) {
    Engine e;
    EXPECT_TRUE(RunCommand(e.st, name, u"", u"p"));
    expect_lines(e.lines(), default_help());
  }
}

TEST(CommandsTest, HelpShowsStoredValues) {
  Engine e;
  for (auto [name, parameter] : std::vector<std::pair<Text, Text>>{
           {u"output_case", u"l"}, {u"tz_word_case", u"u"}, {u"tz_conv_str", u"p"},
           {u"indent", u"\t"}, {u"pdebug", u""}, {u"skip_project", u"y"}}) {
    // pdebug with an empty parameter also switches debug on, which is why debug.False is replaced
    // below as well.
    RunCommand(e.st, name, parameter, u"p");
  }
  e.st.alphabet.SALPH_Comment = u"#";
  // Both the text and the call log are cleared, so only the help output is compared.
  e.console->all.clear();
  e.console->calls.clear();
  PrintRunTimeHelp(e.st);
  std::vector<Text> want = default_help();
  // Only the first line equal to from is replaced. Because the match is exact, debug.False never
  // touches the ddebug or pdebug lines. A from that appears nowhere is reported as a failure, so a
  // typo cannot pass silently.
  auto replace = [&](const Text& from, const Text& to) {
    for (Text& line : want)
      if (line == from) { line = to; return; }
    ADD_FAILURE() << to_utf8(from);
  };
  replace(u"output_case.N", u"output_case.L");
  replace(u"tz_word_case.", u"tz_word_case.U");
  replace(u"tz_conv_str.", u"tz_conv_str.P");
  replace(u"indent - sets indent; current value=   <END OF INDENT CONSTANT>",
          u"indent - sets indent; current value=\t<END OF INDENT CONSTANT>");
  replace(u"debug.False", u"debug.True");
  replace(u"pdebug.False  - sets program debug;", u"pdebug.True  - sets program debug;");
  replace(u"skip_project.False", u"skip_project.True");
  replace(u"SALPH_Comment.'", u"SALPH_Comment.#");
  expect_lines(e.lines(), want);
}

}  // namespace
}  // namespace morvane

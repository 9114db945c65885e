// Tests of the command processor: options and switches, parameter forms and
// the run-time help.
#include "engine/compiler/commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "engine/base/errors.h"
#include "engine/object/engine_init.h"
#include "engine/model/engine_state.h"
#include "tests/support/fake_console.h"
#include "engine/object/run_driver.h"
#include "engine/program/variables.h"
#include "morvane/disk_variables.h"

namespace morvane {
namespace {

/// A fresh engine on the thread's state (disk variables reach the engine
/// through it), with a console bound.
struct Engine {
  // Each Engine resets the thread's state, so every case in the loops below starts from defaults
  // and nothing carries over from the previous case.
  EngineState& st = reset_thread_engine_state();
  // The fake console keeps everything written in `all` and one entry per write in `calls`; the
  // help test counts those entries.
  std::shared_ptr<FakeConsole> console = std::make_shared<FakeConsole>();
  Engine() {
    InitEngineState(st);
    // With desktop mode on and this console bound, writeln output lands in `console->all`, which
    // lines() and the message checks read.
    st.host.output.desktop_mode = true;
    st.host.output.console = console;
  }
  /// Everything written so far, split into lines at CRLF.
  std::vector<Text> lines() const {
    std::vector<Text> out;
    const Text& all = console->all;
    size_t start = 0;
    // Each CRLF ends a line, and `start` moves past its two units. For example, "a\r\nb" yields
    // "a" here and leaves "b" for the tail below.
    for (size_t p; (p = all.find(CRLF, start)) != Text::npos; start = p + 2)
      out.push_back(all.substr(start, p - start));
    // A tail with no closing CRLF is kept as the last line. An empty console yields no lines, and
    // text that ends in CRLF adds no trailing empty line.
    if (start < all.size()) out.push_back(all.substr(start));
    return out;
  }
};

// A single letter per flag lets a reader join several flags into one short text such as "TF".
Text tf(bool b) { return b ? u"T" : u"F"; }

// Readers that show one option or switch as a short text.
using Reader = std::function<Text(const EngineState&)>;
const Reader kDebug = [](const EngineState& s) { return tf(s.host.control.debug); };
// The ddebug flag comes first, then debug, so "FT" means ddebug went off while debug stayed on.
const Reader kDdebug = [](const EngineState& s) { return tf(s.host.control.ddebug) + tf(s.host.control.debug); };
const Reader kPdebug = [](const EngineState& s) { return tf(s.host.control.pdebug) + tf(s.host.control.debug); };
// The order is word, keyword, separator. tokens_case_sensetive sets all three together, so it
// shows "TTT" or "FFF", while a single option flips one letter.
const Reader kCases = [](const EngineState& s) {
  return tf(s.schema.options().word_case_sensitive) + tf(s.schema.options().keyword_case_sensitive) +
         tf(s.schema.options().separator_case_sensitive);
};
// The order is text_terminated, then projects_stopped: end gives "TF" and stop gives "TT".
const Reader kRunFlags = [](const EngineState& s) {
  return tf(s.host.control.text_terminated) + tf(s.host.control.projects_stopped);
};

TEST(CommandsTest, OptionsAndSwitches) {
  struct Case {
    const char16_t* name;
    const char16_t* parameter;
    bool handled;
    Reader read;
    const char16_t* want;
    // Runs on the fresh engine before the command, so a case can start from a state other than the
    // default.
    std::function<void(EngineState&)> before = nullptr;
  };
  // Cases that expect F turn debug on first, so the F proves the parameter switched debug off
  // rather than leaving the default.
  const auto debug_on = [](EngineState& s) { s.host.control.debug = true; };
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
      {u"output_case", u"u", true, [](const EngineState& s) { return s.schema.options().output_case; }, u"U"},
      {u"tz_word_case", u"l", true, [](const EngineState& s) { return s.schema.options().tz_word_case; }, u"L"},
      {u"tz_separator_case", u"up", true, [](const EngineState& s) { return s.schema.options().tz_separator_case; },
       u"UP"},
      {u"tz_keyword_case", u"u", true, [](const EngineState& s) { return s.schema.options().tz_keyword_case; }, u"U"},
      {u"tz_string_case", u"l", true, [](const EngineState& s) { return s.schema.options().tz_string_case; }, u"L"},
      {u"tz_id_case", u"u", true, [](const EngineState& s) { return s.schema.options().tz_id_case; }, u"U"},
      {u"tz_conv_str", u"p", true, [](const EngineState& s) { return s.schema.options().tz_conv_str; }, u"P"},
      {u"indent", u" \tx", true, [](const EngineState& s) { return s.schema.indent(); }, u" \tx"},
      {u"indent", u"", true, [](const EngineState& s) { return s.schema.indent(); }, u""},
      // Tokenizer and output switches.
      {u"tokens_case_sensetive", u"No", true, kCases, u"FFF"},
      {u"tokens_case_sensetive", u"", true, kCases, u"TTT"},
      {u"word_case_sensetive", u"n", true, kCases, u"FTT"},
      {u"keyword_case_sensetive", u"n", true, kCases, u"TFT"},
      {u"separator_case_sensetive", u"n", true, kCases, u"TTF"},
      {u"recongnize_strings", u"", true, [](const EngineState& s) { return tf(s.schema.options().recognize_strings); },
       u"T"},
      {u"recognize_vb_strings", u"Y", true,
       [](const EngineState& s) { return tf(s.schema.options().recognize_vb_strings); }, u"T"},
      {u"each_char_is_separator", u"1", true,
       [](const EngineState& s) { return tf(s.schema.options().each_char_is_separator); }, u"T"},
      {u"separators_are_global", u"F", true,
       [](const EngineState& s) { return tf(s.schema.options().separators_are_global); }, u"F"},
      {u"native_separators", u"no", true, [](const EngineState& s) { return tf(s.schema.options().native_separators); },
       u"F"},
      {u"recognize_numbers", u"true", true,
       [](const EngineState& s) { return tf(s.schema.options().recognize_numbers); }, u"T"},
      {u"make_indent_at_each_state", u"", true,
       [](const EngineState& s) { return tf(s.schema.options().make_indent_at_each_state); }, u"T"},
      {u"tz_strip_qmarks", u"y", true, [](const EngineState& s) { return tf(s.schema.options().tz_strip_qmarks); },
       u"T"},
      {u"output_text_to_console", u"N", true,
       [](const EngineState& s) { return tf(s.schema.options().output_text_to_console); }, u"F"},
      {u"no_change_outside_result", u"0", true,
       [](const EngineState& s) { return tf(s.schema.options().no_change_outside_result); }, u"F"},
      // Run switches.
      {u"skip_project", u"", true, [](const EngineState& s) { return tf(s.conv.run.skip_project); }, u"T"},
      {u"save_file_mode", u"N", true, [](const EngineState& s) { return tf(s.conv.run.save_file_mode); }, u"F"},
      {u"block_html_encoding", u"", true, [](const EngineState& s) { return tf(s.conv.run.block_html_encoding); },
       u"T"},
      {u"suspend", u"Y", true, [](const EngineState& s) { return tf(s.host.control.suspend); }, u"T"},
      {u"restart_project", u"N", true, [](const EngineState& s) { return tf(s.conv.run.restart_project); }, u"T"},
      {u"end", u"", true, kRunFlags, u"TF"},
      {u"end_text", u"N", true, kRunFlags, u"TF"},
      {u"stop", u"", true, kRunFlags, u"TT"},
      {u"End", u"", false, kRunFlags, u"FF"},
      // Percept: upper-cased value; an unknown one changes nothing.
      {u"percept", u"vbscript", true,
       [](const EngineState& s) { return s.schema.options().percept + tf(s.schema.options().recognize_numbers); },
       u"VBSCRIPTT"},
      {u"percept", u"Basic", true,
       [](const EngineState& s) { return s.schema.options().percept + tf(s.schema.options().recognize_numbers); },
       u"GENERICF"},
      // Not commands at all.
      {u"nothing", u"", false, kDebug, u"F"},
      {u"", u"", false, kDebug, u"F"},
      {u"help ", u"", false, kDebug, u"F"},
  };
  // Every case uses the bare kind "p". For options the kind has no effect, because run_option
  // reads only the parameter text.
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(Text(c.name) + u"." + c.parameter));
    Engine e;
    if (c.before) c.before(e.st);
    // Unhandled names must return false. The reader then still shows the defaults, which proves an
    // unknown or wrongly cased name changed nothing.
    EXPECT_EQ(RunCommand(e.st, c.name, c.parameter, u"p"), c.handled);
    EXPECT_EQ(c.read(e.st), Text(c.want));
  }
}

TEST(CommandsTest, ClearGlobalQueueEmptiesTheQueue) {
  Engine e;
  // The slots are resized to four with a count of three, to show the count drops to zero whatever
  // the slots hold. The mode is set so that its reset to empty is seen too.
  e.st.conv.queue.slots.resize(4);
  e.st.conv.queue.count = 3;
  e.st.conv.queue.mode = u"1";
  EXPECT_TRUE(RunCommand(e.st, u"clear_global_queue", u"", u"p"));
  EXPECT_EQ(e.st.conv.queue.count, 0);
  EXPECT_EQ(e.st.conv.queue.mode, u"");
}

TEST(CommandsTest, IndentWritesItsLineOnlyWithDebug) {
  Engine e;
  // With debug off, the indent is stored but nothing is written.
  RunCommand(e.st, u"indent", u"--", u"p");
  EXPECT_TRUE(e.console->all.empty());
  e.st.host.control.debug = true;
  // With debug on, the stored indent is written between its markers exactly as given, tab
  // included, followed by one CRLF.
  RunCommand(e.st, u"indent", u"\t", u"P");
  EXPECT_EQ(e.console->all, u"INDENT CONSTANT=\t<END OF INDENT CONSTANT>\r\n");
}

/// The help of an engine with default options, line for line.
std::vector<Text> default_help() {
  // The expected help of an untouched engine. It starts with two empty lines, ends with the rule
  // and an empty line, and lists values that reflect the defaults InitOptions sets, such as three
  // blanks of indent.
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
    EXPECT_EQ(to_utf8(i < got.size() ? got[i] : u"<missing>"), to_utf8(i < want.size() ? want[i] : u"<none>"));
  }
}

TEST(CommandsTest, HelpListsDefaultsLineForLine) {
  Engine e;
  // save_file_mode is set so the help line for it reads True, as the expected list has it.
  e.st.conv.run.save_file_mode = true;
  PrintRunTimeHelp(e.st);
  expect_lines(e.lines(), default_help());
  // Every item is one writeln of its own.
  EXPECT_EQ(e.console->calls.size(), default_help().size() - 2);
}

TEST(CommandsTest, HelpAndQuestionMarkAreTheHelpCommand) {
  for (const char16_t* name : {u"help", u"?"}) {
    Engine e;
    // "help" and "?" both map to the help option in the option table, so either one writes the
    // same full help.
    EXPECT_TRUE(RunCommand(e.st, name, u"", u"p"));
    expect_lines(e.lines(), default_help());
  }
}

TEST(CommandsTest, HelpShowsStoredValues) {
  Engine e;
  for (auto [name, parameter] : std::vector<std::pair<Text, Text>>{{u"output_case", u"l"},
                                                                   {u"tz_word_case", u"u"},
                                                                   {u"tz_conv_str", u"p"},
                                                                   {u"indent", u"\t"},
                                                                   {u"pdebug", u""},
                                                                   {u"skip_project", u"y"}}) {
    // Every change goes through RunCommand with a bare parameter. Case options arrive lower-cased
    // and must show upper-cased, and pdebug with an empty parameter turns pdebug on and debug with
    // it.
    RunCommand(e.st, name, parameter, u"p");
  }
  // The alphabet is edited directly, to show that the help reads the stored alphabet rather than a
  // fixed text.
  e.st.schema.edit_alphabet().comment_mark = u"#";
  // Both the text and the write log are cleared, so only the help written next is compared.
  e.console->all.clear();
  e.console->calls.clear();
  PrintRunTimeHelp(e.st);
  std::vector<Text> want = default_help();
  // Swaps the first line equal to `from`. A line that is not found is a failure, so a change in
  // the help wording is caught here.
  auto replace = [&](const Text& from, const Text& to) {
    for (Text& line : want)
      if (line == from) {
        line = to;
        return;
      }
    ADD_FAILURE() << to_utf8(from);
  };
  replace(u"output_case.N", u"output_case.L");
  replace(u"tz_word_case.", u"tz_word_case.U");
  replace(u"tz_conv_str.", u"tz_conv_str.P");
  replace(u"indent - sets indent; current value=   <END OF INDENT CONSTANT>",
          u"indent - sets indent; current value=\t<END OF INDENT CONSTANT>");
  // pdebug also turned debug on, so the plain debug line changes as well as the pdebug line.
  replace(u"debug.False", u"debug.True");
  replace(u"pdebug.False  - sets program debug;", u"pdebug.True  - sets program debug;");
  replace(u"skip_project.False", u"skip_project.True");
  replace(u"SALPH_Comment.'", u"SALPH_Comment.#");
  expect_lines(e.lines(), want);
}

// ---- Stream and file commands ----

namespace fs = std::filesystem;

/// A scratch umbrella folder holding a unit "S" with its result root beside it.
struct Disk : Engine {
  fs::path root;
  Disk() {
    // The folder name joins the process id and the test name, so concurrent runs and different
    // tests never share a scratch folder.
    root = fs::temp_directory_path() / ("morvane_cmd_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left by an earlier run with the same name before the unit folder is made.
    fs::remove_all(root);
    fs::create_directories(root / "S");
    // Relative reads then resolve under umbrella/S and relative writes under RESULT_FILES/S.
    // RESULT_FILES itself is the root that confined writes must stay beneath.
    st.conv.run.umbrella = t(root);
    st.conv.run.destination = t(root / "RESULT_FILES");
    st.conv.run.sub_path = u"S";
    // Both halves of the write gate are opened: save_to_disk must be exactly "Y" and
    // save_file_mode true, or SAVE, MKDI and the write opens are skipped or downgraded.
    st.conv.run.save_to_disk = u"Y";
    st.conv.run.save_file_mode = true;
  }
  // The whole scratch tree is removed when the fixture ends, including any result files.
  ~Disk() { fs::remove_all(root); }
  static Text t(const fs::path& p) { return u(p.string()); }
  // Makes the parent folders first and writes the bytes in binary, so "\r\n" reaches the file
  // unchanged.
  void put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // Reads the whole file as raw bytes. A missing file gives an empty string.
  static std::string get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST(CommandsFileTest, IncludeReplacesTheImmediateAction) {
  struct Case {
    const char16_t* name;
    const char16_t* parameter;
    const char16_t* kind;
    const char16_t* text;
    int32_t mark;      // immediate start; 0 at convert time
    int32_t position;  // after the action's cluster
    const char16_t* want_text;
    int32_t want_position;
  };
  // Worked compile-time case. For "ab|INCL.\"inc.txt\" rest" with mark 3 and position 18, the text
  // keeps the first 2 units ("ab") and resumes at index 17 (" rest"). It becomes "ab" + "XY\r\n" +
  // " rest", and the position returns to the mark, 3. At convert time the mark is 0, so the start
  // is the position and nothing is removed.
  const Case cases[] = {
      // Compile time: the action from its mark to the end of its cluster is replaced.
      {u"INCL", u"inc.txt", u"P", u"ab|INCL.\"inc.txt\" rest", 3, 18, u"abXY\r\n rest", 3},
      {u"incl", u"inc.txt", u"P", u"|incl.\"inc.txt\"", 1, 16, u"XY\r\n", 1},
      {u"Incl", u"inc.txt", u"P", u"|Incl.\"inc.txt\"", 1, 16, u"XY\r\n", 1},
      // A missing file removes the action and inserts nothing.
      {u"INCL", u"missing.txt", u"P", u"ab|INCL.\"missing.txt\" rest", 3, 22, u"ab rest", 3},
      // A bare parameter names a variable holding the path.
      {u"INCL", u"f", u"p", u"ab|INCL.f rest", 3, 10, u"abXY\r\n rest", 3},
      // Convert time: inserted at the position, where the tokenizer reads next.
      {u"INCL", u"inc.txt", u"P", u"one two", 0, 4, u"oneXY\r\n two", 4},
      {u"INCL", u"inc.txt", u"P", u"end", 0, 4, u"endXY\r\n", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(Text(c.name) + u"." + c.parameter + u" in " + c.text));
    Disk d;
    // The included file sits in the unit folder S, where relative reads resolve.
    d.put(d.root / "S" / "inc.txt", "XY\r\n");
    // Used by the bare-parameter case: a bare "f" names this variable, whose value is the path.
    SetVariable(d.st, u"f", u"inc.txt");
    d.st.conv.current_text = c.text;
    d.st.conv.include.immediate_start = c.mark;
    d.st.conv.position = c.position;
    EXPECT_TRUE(RunCommand(d.st, c.name, c.parameter, c.kind));
    EXPECT_EQ(to_utf8(d.st.conv.current_text), to_utf8(c.want_text));
    EXPECT_EQ(d.st.conv.position, c.want_position);
    // After every include the mark is cleared, so the next action starts afresh.
    EXPECT_EQ(d.st.conv.include.immediate_start, 0);
  }
}

TEST(CommandsFileTest, IncludeReadsAbsolutePathsAsWritten) {
  Disk d;
  d.put(d.root / "elsewhere" / "a.txt", "abs");
  d.st.conv.current_text = u"xy";
  // With position 2 the text keeps "x", inserts the file at that point and resumes at "y". The
  // absolute path is read as written, not under the unit folder.
  d.st.conv.position = 2;
  RunCommand(d.st, u"INCL", Disk::t(d.root / "elsewhere" / "a.txt"), u"P");
  EXPECT_EQ(d.st.conv.current_text, u"xabsy");
}

TEST(CommandsFileTest, SelfIncludeEndsInAnError) {
  Disk d;
  const std::string action = "|INCL.\"self.txt\"";
  d.put(d.root / "S" / "self.txt", action + "\n");
  // The file holds the action followed by a line end, so each include replaces the action with
  // itself plus one more unit.
  d.st.conv.current_text = u(action) + u"\n";
  int rounds = 0;
  try {
    for (; rounds < 5000; ++rounds) {
      // The compiler meets the mark at the position and runs the action again.
      d.st.conv.include.immediate_start = d.st.conv.position;
      d.st.conv.position += static_cast<int32_t>(action.size());
      // Each new start lies before the end of the previous insertion, so each call counts as
      // nested and the depth rises by one. The 1001st call goes past the limit of 1000 and raises,
      // while `rounds` reads 1000.
      RunCommand(d.st, u"INCL", u"self.txt", u"P");
    }
    FAIL() << "no error";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), kEngineError);
    EXPECT_EQ(e.description().rfind(u"attempted to go out of nested include limit 1000", 0), 0u);
  }
  // The raise comes while `rounds` is 1000, that is, on the call after a thousand good ones.
  EXPECT_EQ(rounds, 1000);
  EXPECT_LT(d.st.conv.current_text.size(), 1100u);  // one line end per round, then the error
}

TEST(CommandsFileTest, IncludesOneAfterAnotherAreNotNested) {
  Disk d;
  d.put(d.root / "S" / "w.txt", "w ");
  d.st.conv.current_text = u"";
  d.st.conv.position = 1;
  for (int i = 0; i < 1500; ++i) {
    // Each include of "w " sets the include end two units past the start. Moving the position by
    // two makes the next start equal that end, not before it, so the call is not nested and the
    // depth falls back to zero. That is why 1500 rounds raise no error.
    RunCommand(d.st, u"INCL", u"w.txt", u"P");
    d.st.conv.position += 2;  // the tokenizer reads the included word before the next include
  }
  // Each of the 1500 includes adds two units.
  EXPECT_EQ(d.st.conv.current_text.size(), 3000u);
}

TEST(CommandsFileTest, ReadAndFileLength) {
  Disk d;
  // Six characters but seven bytes: é takes two bytes in UTF-8. READ decodes it to one unit, while
  // FLEN reports the byte count.
  d.put(d.root / "S" / "data.txt", "hello\xC3\xA9");
  struct Case {
    const char16_t* name;
    const char16_t* variable;
    const char16_t* want;
  } cases[] = {
      {u"READ", u"in", u"hello\u00E9"}, {u"READ$v", u"v", u"hello\u00E9"}, {u"read$w", u"w", u"hello\u00E9"},
      {u"FLEN", u"token", u"7"},        {u"FLEN$n", u"n", u"7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.name));
    // Keywords match on their upper-cased first four characters, so "read$w" works like "READ$w".
    // The part after "$" names the target variable, and each keyword has its own default when
    // there is none.
    EXPECT_TRUE(RunCommand(d.st, c.name, u"data.txt", u"P"));
    EXPECT_EQ(GetVariable(d.st, c.variable), c.want);
  }
  EXPECT_EQ(GetVariable(d.st, u"pos"), u"1");  // READ into `in` rewinds
}

TEST(CommandsFileTest, ReadOfAMissingFileRaisesTheFileError) {
  Disk d;
  for (const char16_t* name : {u"READ", u"FLEN"}) {
    SCOPED_TRACE(to_utf8(name));
    try {
      // Both forms must raise the file-not-found error rather than store an empty value. FLEN
      // raises it from the failed size query.
      RunCommand(d.st, name, u"nope.txt", u"P");
      FAIL() << "no error";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.number(), kErrFileNotFound);
    }
  }
}

TEST(CommandsFileTest, SaveAndMakeFolder) {
  struct Case {
    const char* what;
    std::function<void(Disk&)> setup;
    const char16_t* name;
    std::function<Text(Disk&)> parameter;
    std::function<fs::path(Disk&)> target;
    bool written;
    bool message;
  };
  // rel gives a fixed relative parameter, and in_result joins a name under the result folder
  // RESULT_FILES/S, where relative writes land.
  const auto rel = [](const char16_t* p) { return [p](Disk&) { return Text(p); }; };
  const auto in_result = [](const char* p) { return [p](Disk& d) { return d.root / "RESULT_FILES" / "S" / p; }; };
  const auto outside = [](Disk& d) { return d.root / "outside.txt"; };
  const auto outside_text = [](Disk& d) { return Disk::t(d.root / "outside.txt"); };
  // Gate cases expect no file and no message. Scope refusals expect a message. With no result
  // root, a relative write is skipped silently, while an absolute one under confinement is refused
  // with the scope message.
  const Case cases[] = {
      {"save out", nullptr, u"SAVE", rel(u"o.txt"), in_result("o.txt"), true, false},
      {"save var", nullptr, u"SAVE$v", rel(u"sub/v.txt"), in_result("sub/v.txt"), true, false},
      {"save lower", nullptr, u"save$v", rel(u"v.txt"), in_result("v.txt"), true, false},
      {"gate: not saving", [](Disk& d) { d.st.conv.run.save_to_disk = u"N"; }, u"SAVE", rel(u"o.txt"),
       in_result("o.txt"), false, false},
      {"gate: save_file_mode off", [](Disk& d) { d.st.conv.run.save_file_mode = false; }, u"SAVE$v", rel(u"o.txt"),
       in_result("o.txt"), false, false},
      {"outside the root", nullptr, u"SAVE$v", outside_text, outside, false, true},
      {"outside, not confined", [](Disk& d) { d.st.schema.edit_options().no_change_outside_result = false; }, u"SAVE$v",
       outside_text, outside, true, false},
      {"climbing out", nullptr, u"SAVE$v", rel(u"../../x.txt"), [](Disk& d) { return d.root / "x.txt"; }, false, true},
      {"no result folder", [](Disk& d) { d.st.conv.run.destination.clear(); }, u"SAVE$v", rel(u"o.txt"),
       [](Disk& d) { return d.root / "S" / "o.txt"; }, false, false},
      {"no root, absolute", [](Disk& d) { d.st.conv.run.destination.clear(); }, u"SAVE$v", outside_text, outside, false,
       true},
      {"mkdi", nullptr, u"MKDI", rel(u"a/b"), in_result("a/b"), true, false},
      {"mkdi gate", [](Disk& d) { d.st.conv.run.save_to_disk = u"n"; }, u"mkdi", rel(u"a"), in_result("a"), false,
       false},
      {"mkdi outside", nullptr, u"MKDI", [](Disk& d) { return Disk::t(d.root / "out"); },
       [](Disk& d) { return d.root / "out"; }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Disk d;
    // The two variables hold different texts, so the file shows which one was saved: bare SAVE
    // defaults to `out`, SAVE$v uses v.
    SetVariable(d.st, u"v", u"content");
    SetVariable(d.st, u"out", u"result");
    if (c.setup) c.setup(d);
    EXPECT_TRUE(RunCommand(d.st, c.name, c.parameter(d), u"P"));
    const fs::path target = c.target(d);
    EXPECT_EQ(fs::exists(target), c.written);
    // Only a bare SAVE (not SAVE$v) writes `out`. Every other written case except MKDI wrote v.
    if (c.written && upper(c.name) == u"SAVE") {
      EXPECT_EQ(Disk::get(target), "result");
    } else if (c.written && upper(c.name) != u"MKDI") {
      EXPECT_EQ(Disk::get(target), "content");
    }
    // A message appears only where a write was refused for scope. A closed gate and a missing
    // folder stay silent.
    EXPECT_EQ(!d.console->all.empty(), c.message) << to_utf8(d.console->all);
  }
}

TEST(CommandsFileTest, ValueParameterForms) {
  // PUT$ shows what a value parameter turns into: the bytes written.
  struct Case {
    const char16_t* parameter;
    const char16_t* kind;
    std::string want;
  } cases[] = {
      {u"42", u"p", "42"},       // bare, begins with a digit: literal
      {u"v", u"p", "from v"},    // bare name: the variable's value
      {u"", u"p", "the token"},  // empty: the token
      {u"v", u"P", "v"},         // quoted: literal
      {u"undefined", u"p", ""},  // an empty value writes nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(Text(c.parameter) + u"/" + c.kind));
    Disk d;
    // The result folder is made beforehand, so the write open only has to create the file inside
    // it.
    fs::create_directories(d.root / "RESULT_FILES" / "S");
    SetVariable(d.st, u"v", u"from v");
    // An empty bare parameter reads the variable `token`, which shows this token text.
    d.st.conv.token.token = u"the token";
    // The bytes are read from the file only after CLOSE$dv has run.
    EXPECT_TRUE(RunCommand(d.st, u"WOPEN$dv", u"out.bin", u"P"));
    EXPECT_TRUE(RunCommand(d.st, u"PUT$dv", c.parameter, c.kind));
    EXPECT_TRUE(RunCommand(d.st, u"CLOSE$dv", u"", u"p"));
    EXPECT_EQ(Disk::get(d.root / "RESULT_FILES" / "S" / "out.bin"), c.want);
  }
}

TEST(CommandsFileTest, OpenModesFollowTheWriteGateAndTheScope) {
  struct Case {
    const char* what;
    std::function<void(Disk&)> setup;
    const char16_t* open;
    std::function<Text(Disk&)> path;
    std::function<fs::path(Disk&)> file;
    std::string want;  // file content after PUT$dv,2.xyz, then CLOSE ("W" empties the file)
    bool message;
  };
  const auto result_file = [](Disk& d) { return d.root / "RESULT_FILES" / "S" / "f.bin"; };
  const auto relative = [](Disk&) { return Text(u"f.bin"); };
  const auto absolute = [](Disk& d) { return Disk::t(d.root / "RESULT_FILES" / "S" / "f.bin"); };
  const auto outside_file = [](Disk& d) { return d.root / "f.bin"; };
  const auto outside = [](Disk& d) { return Disk::t(d.root / "f.bin"); };
  const auto no_save = [](Disk& d) { d.st.conv.run.save_to_disk = u"N"; };
  // A "W" open empties the file, so a PUT at position 2 leaves a zero byte at position 1. A
  // read-write open keeps the bytes and overwrites positions 2 to 4, giving "1xyz5". A dropped or
  // read-only variable leaves "12345".
  const std::string emptied(std::string("\0xyz", 4));
  const Case cases[] = {
      {"write", nullptr, u"WOPEN$dv", relative, result_file, emptied, false},
      {"write, lower case", nullptr, u"wopen$dv", absolute, result_file, emptied, false},
      {"write, not saving: dropped", no_save, u"WOPEN$dv", absolute, result_file, "12345", false},
      {"write outside: refused", nullptr, u"WOPEN$dv", outside, outside_file, "12345", true},
      {"write outside, not confined", [](Disk& d) { d.st.schema.edit_options().no_change_outside_result = false; },
       u"WOPEN$dv", outside, outside_file, emptied, false},
      {"read and write", nullptr, u"OPEN$dv", relative, result_file, "1xyz5", false},
      {"read and write, not saving: read only", no_save, u"OPEN$dv", relative, result_file, "12345", false},
      {"read and write outside: read only", nullptr, u"OPEN$dv", outside, outside_file, "12345", true},
      {"read", nullptr, u"ROPEN$dv", [](Disk&) { return Text(u"../RESULT_FILES/S/f.bin"); }, result_file, "12345",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Disk d;
    // Every case starts from the same five bytes, so the content left after the PUT shows which
    // mode the variable actually got.
    d.put(c.file(d), "12345");
    if (c.setup) c.setup(d);
    EXPECT_TRUE(RunCommand(d.st, c.open, c.path(d), u"P"));
    // The variable exists even when the open was refused or dropped, because a refused write still
    // opens a dropping ("P") or reading variable.
    EXPECT_NE(d.st.host.disk->GetIndexNotCreate(u"dv"), 0);
    EXPECT_TRUE(RunCommand(d.st, u"PUT$dv,2", u"xyz", u"P"));
    EXPECT_TRUE(RunCommand(d.st, u"CLOSE$dv", u"", u"p"));
    // CLOSE removes the variable, so its index goes back to zero.
    EXPECT_EQ(d.st.host.disk->GetIndexNotCreate(u"dv"), 0);
    EXPECT_EQ(Disk::get(c.file(d)), c.want);
    EXPECT_EQ(!d.console->all.empty(), c.message) << to_utf8(d.console->all);
  }
}

TEST(CommandsFileTest, OpenWithoutAFolderOrADollarDoesNothing) {
  struct Case {
    const char* what;
    std::function<void(Disk&)> setup;
    const char16_t* name;
  } cases[] = {
      {"no $", nullptr, u"WOPENdv"},
      {"no result folder", [](Disk& d) { d.st.conv.run.destination.clear(); }, u"WOPEN$dv"},
      {"no source folder",
       [](Disk& d) {
         d.st.conv.run.umbrella.clear();
         d.st.conv.run.sub_path.clear();
       },
       u"ROPEN$dv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Disk d;
    if (c.setup) c.setup(d);
    // These still count as commands and return true, though nothing is opened.
    EXPECT_TRUE(RunCommand(d.st, c.name, u"f.bin", u"P"));
    EXPECT_EQ(d.st.host.disk->GetIndexNotCreate(u"dv"), 0);
    EXPECT_EQ(d.st.host.disk->GetIndexNotCreate(u"dvdv"), 0);
  }
}

TEST(CommandsFileTest, OpenFileLengthAndRead) {
  Disk d;
  d.put(d.root / "S" / "in.bin", "abcdefg");
  EXPECT_TRUE(RunCommand(d.st, u"ROPEN$src", u"in.bin", u"P"));
  // The name after "OLEN$" is the disk variable, then the schema variable to set. The file holds 7
  // bytes.
  EXPECT_TRUE(RunCommand(d.st, u"OLEN$src,len", u"", u"p"));
  EXPECT_EQ(GetVariable(d.st, u"len"), u"7");
  // The keyword matches in lower case too. A variable that is not open gives a length of "0".
  EXPECT_TRUE(RunCommand(d.st, u"olen$nosuch,len", u"", u"p"));
  EXPECT_EQ(GetVariable(d.st, u"len"), u"0");
  // Asks for up to 10 units from position 5. Only "efg" remains in the seven-byte file.
  EXPECT_EQ(d.st.host.disk->GetVar(u"src,5,10"), u"efg");
  // A write to a read-only variable is dropped without a word.
  EXPECT_TRUE(RunCommand(d.st, u"PUT$src,1", u"ZZ", u"P"));
  // The PUT on a read-only variable left the file unchanged.
  EXPECT_EQ(Disk::get(d.root / "S" / "in.bin"), "abcdefg");
  EXPECT_TRUE(d.console->all.empty());
}

TEST(CommandsFileTest, ClosingAnUnknownVariableRaises) {
  Disk d;
  // Closing a name that was never opened raises an engine error rather than doing nothing.
  EXPECT_THROW(RunCommand(d.st, u"CLOSE$nothing", u"", u"p"), EngineError);
}

TEST(CommandsFileTest, DroppingStreamAfterAnUnsavedOpen) {
  // WOPEN$log with an absolute path while results are not saved: later PUT$log writes nothing.
  Disk d;
  // With the gate closed, WOPEN is downgraded to the dropping mode "P", so the variable exists but
  // PUT writes nothing.
  d.st.conv.run.save_to_disk = u"N";
  const fs::path log = d.root / "RESULT_FILES" / "log.txt";
  EXPECT_TRUE(RunCommand(d.st, u"WOPEN$log", Disk::t(log), u"P"));
  EXPECT_TRUE(RunCommand(d.st, u"PUT$log", u"line", u"P"));
  EXPECT_FALSE(fs::exists(log));
  // The dropping variable stays open and can be closed later like any other.
  EXPECT_NE(d.st.host.disk->GetIndexNotCreate(u"log"), 0);
}

TEST(CommandsRunTest, ConvertTimeCommandsActOnTheTextAndTheResultFolder) {
  Disk d;
  d.put(d.root / "in.txt", "a inc b");
  d.put(d.root / "inc.txt", "X Y ");
  // The schema is compiled with saving off. Its convert-time actions run INCL, SAVE$out, MKDI and
  // end as program statements during the conversion below.
  Go(d.st, u"schema",
     u"\\\\\n"
     u"-r\n"
     u"  inc.w :..INCL.\"inc.txt\"\n"
     u"  .w :.& :\"/\"\n"
     u"  .eot :..SAVE$out.\"copy.txt\" :..MKDI.made :.end\n",
     u"N", u"N");
  // Compiling must not stop the projects. If it does, the console text shows why.
  ASSERT_FALSE(d.st.host.control.projects_stopped.load()) << to_utf8(d.console->all);
  // Converts in.txt with results saved, so the SAVE and MKDI statements pass the write gate.
  Go(d.st, Disk::t(d.root / "in.txt"), u"", u"Y", u"Y");
  // The included "X Y " is read in place, between "a" and "b", where the tokenizer reads next.
  EXPECT_EQ(to_utf8(d.st.conv.result), "a/X/Y/b/") << to_utf8(d.console->all);
  EXPECT_EQ(Disk::get(d.root / "RESULT_FILES" / "copy.txt"), "a/X/Y/b/");
  // SAVE$out.\"copy.txt\" lands at the result root, and the converted unit itself is saved there
  // under its own name.
  EXPECT_EQ(Disk::get(d.root / "RESULT_FILES" / "in.txt"), "a/X/Y/b/");
  EXPECT_TRUE(fs::is_directory(d.root / "RESULT_FILES" / "made"));
  // The source tree is left as it was.
  EXPECT_EQ(Disk::get(d.root / "in.txt"), "a inc b");
}

}  // namespace
}  // namespace morvane

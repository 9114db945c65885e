// Independent checks of the engine object as a caller sees it: a fresh object,
// its help and compiled-schema listings, and compiling schemas through Go.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/model/engine_state.h"
#include "tests/support/fake_console.h"
#include "morvane/host.h"
#include "morvane/qocomp.h"

namespace morvane {
namespace {

// Splits console output into its lines (CRLF ends a line; the text after the
// last CRLF is the final entry).
std::vector<std::string> lines_of(const Text& all) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    size_t at = all.find(u"\r\n", from);
    if (at == Text::npos) {
      out.push_back(to_utf8(all.substr(from)));
      return out;
    }
    out.push_back(to_utf8(all.substr(from, at - from)));
    from = at + 2;
  }
}

void expect_same_lines(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    EXPECT_EQ(i < got.size() ? got[i] : "<missing>", i < want.size() ? want[i] : "<none>");
  }
}

// A fresh engine bound to a recording desktop console, with message boxes
// recorded instead of shown.
struct Fresh {
  qocomp engine;
  std::shared_ptr<FakeConsole> console = std::make_shared<FakeConsole>();
  std::vector<Text> boxes;
  Fresh() {
    engine.give_write_method(console, u"D");
    clear();
    set_message_box_hook([this](const std::u16string& t) { boxes.push_back(t); });
  }
  ~Fresh() { set_message_box_hook(nullptr); }
  void clear() {
    console->calls.clear();
    console->all.clear();
  }
  EngineState& st() { return thread_engine_state(); }
};

// The run-time help of an engine with its creation defaults, built item by
// item from the listing's description; `save` is the value of save_file_mode.
std::vector<std::string> help_lines(bool save) {
  const std::string s = ".";
  std::vector<std::string> h = {"", "", "HELP. RUN-TIME AND COMPILE-TIME COMMANDS AND COMPILER CURRENT VALUES."};
  h.insert(h.end(), {"", "help or ?  - sets help; no parameters; ", "", "Commands can have a parameter.",
                     "\"" + s + "\" separates command and parameter.", ""});
  h.push_back("suspend" + s + "False");
  h.push_back("debug" + s + "False");
  h.push_back("ddebug" + s + "False" + "  - sets \"detailed debug\" and \"debug\";");
  h.push_back("pdebug" + s + "False" + "  - sets program debug;");
  h.push_back("save_file_mode" + s + (save ? "True" : "False"));
  h.push_back("block_html_encoding" + s + "False");
  h.push_back("clear_global_queue" + s);
  h.push_back("recongnize_strings" + s + "False");
  h.push_back("recognize_vb_strings" + s + "False");
  h.push_back("output_case" + s + "N");
  h.push_back("indent - sets indent; current value=   <END OF INDENT CONSTANT>");
  const std::pair<const char*, const char*> values[] = {
      {"separators_are_global", "True"},
      {"skip_project", "False"},
      {"native_separators", "True"},
      {"no_change_outside_result", "True"},
      {"recognize_numbers", "False"},
      {"word_case_sensetive", "True"},
      {"keyword_case_sensetive", "True"},
      {"make_indent_at_each_state", "False"},
      {"separator_case_sensetive", "True"},
      {"each_char_is_separator", "False"},
      {"tz_strip_qmarks", "False"},
      {"tz_conv_str", ""},
      {"tz_word_case", ""},
      {"tz_separator_case", ""},
      {"tz_id_case", ""},
      {"tz_keyword_case", ""},
      {"tz_string_case", ""},
      {"output_text_to_console", "True"},
  };
  for (const auto& [name, value] : values) h.push_back(std::string(name) + s + value);
  h.insert(h.end(), {"", "Input-only:", "percept" + s + " input your value: VBScript or Generic.",
                     "tokens_case_sensetive input your value: Yes or No; Yes recognizes case for words, separators, "
                     "and keywords;",
                     "", "To partially change schema-alphabet:"});
  const std::pair<const char*, const char*> alphabet[] = {
      {"SALPH_StateEsc", "="},         {"SALPH_ShiftUp", ">"},   {"SALPH_ShiftDown", "<"}, {"SALPH_Event", "+"},
      {"SALPH_Late_Event", "*"},       {"SALPH_Immidiate", "|"}, {"SALPH_Action", ":"},    {"SALPH_Comment", "'"},
      {"SALPH_ClusterSeparator", "."}, {"ALPH_Variable", "$"},   {"ALPH_EscInText", "\\"}, {"ALPH_TextStringEsc", "\""},
  };
  for (const auto& [name, value] : alphabet) h.push_back(std::string(name) + s + value);
  h.insert(h.end(), {"END OF HELP", "===========", ""});
  h.push_back("");  // after the last CRLF
  return h;
}

TEST(PublicObject, FreshEngineHelpLineForLine) {
  Fresh f;
  f.engine.PrintRunTimeHelp();
  // A fresh engine has not run yet; save_file_mode is whatever creation left,
  // every other line is fixed.
  const bool save = f.st().conv.run.save_file_mode;
  expect_same_lines(lines_of(f.console->all), help_lines(save));
  // One writeln per item: the two leading empty lines come with the caption.
  EXPECT_EQ(f.console->calls.size(), help_lines(save).size() - 3);
}

TEST(PublicObject, HelpAfterARunShowsSavingOn) {
  Fresh f;
  f.engine.Go(u"schema", u"\\\\\r\n-r\r\n  .w :.&\r\n", u"N", u"N");
  f.clear();
  f.engine.PrintRunTimeHelp();
  expect_same_lines(lines_of(f.console->all), help_lines(true));
}

TEST(PublicObject, FreshEngineHoldsTheBootstrapTables) {
  Fresh f;
  const auto& t = f.st().schema.tables();
  ASSERT_EQ(t.state_count, 6);
  const char16_t* names[] = {u"", u"-", u"*", u"-r", u"-schema", u"-s", u"-n"};
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(t.state_names[i], names[i]) << i;
  ASSERT_EQ(t.event_count, 2);
  ASSERT_EQ(t.actions.size(), 4u);  // slot 0, two built-in records, the bootstrap action
  for (int slot : {1, 2}) {
    SCOPED_TRACE(slot);
    const ActionRecord& r = t.actions[slot];
    EXPECT_EQ(r.op, u"+");
    EXPECT_EQ(r.part1, u"");
    EXPECT_EQ(r.part2, slot == 1 ? u"bot" : u"bop");
    EXPECT_EQ(r.part3, u"");
    EXPECT_EQ(r.part4, u"");
    EXPECT_EQ(r.qual1, u"p");
    EXPECT_EQ(r.qual4, u"p");
    EXPECT_EQ(r.state_index, 0);
    EXPECT_EQ(r.state_shift, 0);
  }
  const EventStatement& s1 = t.events[1];
  EXPECT_EQ(s1.nest_length, 1);
  EXPECT_EQ(s1.nest[1], 4);
  EXPECT_EQ(s1.pattern_text, u"\\\\");
  EXPECT_EQ(s1.pattern_type, u"s");
  EXPECT_EQ(s1.scope, u"l");
  EXPECT_TRUE(s1.value_flag);
  ASSERT_EQ(s1.first_action, 3);
  ASSERT_EQ(s1.last_action, 3);
  EXPECT_EQ(t.actions[3].op, u":");
  EXPECT_EQ(t.actions[3].part1, u"");
  EXPECT_EQ(t.actions[3].part2, u"compile_schema");
  const EventStatement& s2 = t.events[2];
  EXPECT_EQ(s2.nest_length, 1);
  EXPECT_EQ(s2.nest[1], 4);
  EXPECT_EQ(s2.pattern_text, u"");
  EXPECT_EQ(s2.pattern_type, u"a");
  EXPECT_EQ(s2.scope, u"u");
  EXPECT_EQ(s2.first_action, 0);
  EXPECT_EQ(s2.last_action, 0);
}

const Text kWorkedExample =
    u"main,body\r\n"
    u"  ;.s.g :;\r\n"
    u"  x.w \"X\" >inner\r\n"
    u"inner\r\n"
    u"  end.w <\r\n";

// The compiled-schema listing of a small sample schema compiled into a fresh
// engine, written out from the listing rules.
const char16_t* kWorkedListing =
    u"\r\n\r\nCOMPILED SCHEMA:\r\n"
    u"\r\nEVENT-STATEMENT 1\r\n"
    u"     nest  -schema      \r\n"
    u"  pattern  \\\\.s\r\n"
    u"    scope  l\r\n"
    u"    queue    :   .compile_schema..\r\n"
    u" \r\n"
    u"\r\nEVENT-STATEMENT 2\r\n"
    u"     nest  -schema      \r\n"
    u"  pattern  .a\r\n"
    u"    scope  u \r\n"
    u"\r\nEVENT-STATEMENT 3\r\n"
    u"     nest  main      body      \r\n"
    u"  pattern  ;.s\r\n"
    u"    scope  g\r\n"
    u"    queue    :   ;.&..\r\n"
    u" \r\n"
    u"\r\nEVENT-STATEMENT 4\r\n"
    u"     nest  main      body      \r\n"
    u"  pattern  x.w\r\n"
    u"    scope  u\r\n"
    u"    queue    :   X/P.&..\r\n"
    u"  =   inner...  state_shift=1\r\n"
    u" \r\n"
    u"\r\nEVENT-STATEMENT 5\r\n"
    u"     nest  inner      \r\n"
    u"  pattern  end.w\r\n"
    u"    scope  u\r\n"
    u"    queue    =   -...  state_shift=-1\r\n"
    u" \r\n"
    u"\r\nCOMPILED SCHEMA END\r\n";

TEST(PublicObject, WorkedExampleThroughGoAndTheListing) {
  Fresh f;
  f.engine.Go(u"schema", u"\\\\" + kWorkedExample, u"N", u"N");
  EngineState& st = f.st();
  EXPECT_FALSE(st.host.control.projects_stopped) << to_utf8(f.console->all);
  EXPECT_EQ(f.console->all.find(u"WARNING"), Text::npos);
  const auto& t = st.schema.tables();
  ASSERT_EQ(t.state_count, 9);
  EXPECT_EQ(t.state_names[7], u"main");
  EXPECT_EQ(t.state_names[8], u"body");
  EXPECT_EQ(t.state_names[9], u"inner");
  ASSERT_EQ(t.event_count, 5);
  // Statement 4 carries the record naming inner, statement 5 the one naming "-".
  ASSERT_EQ(t.events[4].last_action, t.events[4].first_action + 1);
  const ActionRecord& up = t.actions[t.events[4].last_action];
  EXPECT_EQ(up.state_index, 9);
  EXPECT_EQ(up.state_shift, 1);
  const ActionRecord& down = t.actions[t.events[5].first_action];
  EXPECT_EQ(down.part1, u"-");
  EXPECT_EQ(down.state_index, 1);
  EXPECT_EQ(down.state_shift, -1);
  f.clear();
  f.engine.PrintCompiledSchema();
  expect_same_lines(lines_of(f.console->all), lines_of(kWorkedListing));
}

// Reads the report block of a compiler error out of the console text.
struct CompileErrorCase {
  const char* name;
  Text schema;       // behind the two backslashes
  Text description;  // first line(s) after the number
  Text detail;       // the step text
};

TEST(PublicObject, CompilerErrorsReportThroughGo) {
  Text big = u"n\r\n";
  for (int i = 0; i < 998; ++i) big += u"  t" + num(i) + u"\r\n";
  const CompileErrorCase cases[] = {
      {"eleven states in a nest", u"\r\na,b,c,d,e,f,g,h,i,j,k x\r\n",
       u"error in schema: states' nest is greater than 10\r\n", u"Parsing nest. Position=3"},
      {"four-part pattern", u"\r\nn\r\n  a.b.c.d\r\n", u"Event pattern cannot have more than 3 parts.\r\n",
       u"Parsing Event-Pattern. Position=6"},
      {"998 user statements", big, u"attempted to go out of event array limit 1000\r\n", u""},
      {"program block without its end", u"\r\nn\r\n  x |program\r\n =y.1\r\n",
       u"Unexpectable action-program end.\r\nPARSED NEST: n,\r\nE v e n t -pattern:x.s\r\n"
       u"A p p r o x i m a t e positon in Schema: 11\r\n\r\n",
       u"Parsing command=y in program block. "},
      {"program block on a line of its own without its end", u"\r\nn\r\n  x\r\n |program\r\n =y.1\r\n",
       u"Unexpectable action-program end.\r\n", u"Parsing command=y in program block. "},
  };
  for (const CompileErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh f;
    f.engine.Go(u"schema", u"\\\\" + c.schema, u"N", u"N");
    const Text& out = f.console->all;
    EngineState& st = f.st();
    EXPECT_TRUE(st.host.control.projects_stopped);
    size_t at = out.find(u"\r\nE x c e p t i o n :   2064 " + c.description + u"N e s t :             ");
    ASSERT_NE(at, Text::npos) << to_utf8(out);
    size_t loc = out.find(u"L o c a t i o n :      in catching procedure \"proc_Schema is: \r\n" + c.detail, at);
    EXPECT_NE(loc, Text::npos) << to_utf8(out);
    // A run-time stop in desktop mode shows the report in a box, cut to 1000.
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_LE(f.boxes[0].size(), 1000u);
    EXPECT_EQ(f.boxes[0].rfind(u"E x c e p t i o n :   2064 " + c.description, 0), 0u);
  }
}

TEST(PublicObject, NineHundredNinetySevenUserStatementsFit) {
  Text big = u"\\\\\r\nn\r\n";
  for (int i = 0; i < 997; ++i) big += u"  t" + num(i) + u" :a\r\n";
  Fresh f;
  f.engine.Go(u"schema", big, u"N", u"N");
  EXPECT_FALSE(f.st().host.control.projects_stopped);
  EXPECT_EQ(f.st().schema.tables().event_count, 999);
  EXPECT_EQ(f.console->all.find(u"E x c e p t i o n"), Text::npos);
}

TEST(PublicObject, LaterGoConvertsWithTheCompiledSchema) {
  Fresh f;
  f.engine.Go(u"schema", u"title \\\\\r\n-r\r\n  .w :.&\r\n", u"N", u"N");
  f.engine.Go(u"text", u"one two", u"N", u"N");
  EXPECT_EQ(f.engine.GetResultText(), u"onetwo");
  int32_t size = 0;
  std::u16string label;
  f.engine.GetProgress(size, label);
  EXPECT_EQ(size, 7);
  EXPECT_EQ(label, u"Tolvo's job done.");
}

TEST(PublicObject, TheTextTakenBackLeavesTheResultAndTheNextGo) {
  Fresh f;
  f.engine.Go(u"schema", u"title \\\\\r\n-r\r\n  .w :.&\r\n", u"N", u"N");
  f.engine.Go(u"text", u"one two", u"N", u"N");
  EXPECT_EQ(f.engine.TakeText(), u"one two");
  EXPECT_EQ(f.engine.TakeText(), u"");
  int32_t size = -1;
  std::u16string label;
  f.engine.GetProgress(size, label);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(f.engine.GetResultText(), u"onetwo");
  f.engine.Go(u"text", u"three four", u"N", u"N");
  EXPECT_EQ(f.engine.GetResultText(), u"threefour");
  EXPECT_EQ(f.engine.TakeText(), u"three four");
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// The compiler's traces with detailed debugging switched on by the schema
// itself: the registration block, the records traced one after another on one
// line, the statement listing with indexes, and the indexing traces at nest
// depth 2 with the unknown-state warning written right behind them.
TEST(PublicObject, CompilerTracesInDetailedDebug) {
  Fresh f;
  f.engine.Go(u"schema", u"\\\\|ddebug\r\nmain\r\n  x.w :a =main =ghost\r\n", u"N", u"N");
  const Text want =
      u"\r\nregistering state:=main\r\n"
      u"  :   a.&..  =   main(not indexed yet) ...  state_shift=0  =   ghost(not indexed yet) ...  state_shift=0"
      u"\r\nEVENT-STATEMENT 3\r\n"
      u"     nest  7:main      \r\n"
      u"  pattern  x.w\r\n"
      u"    scope  u\r\n"
      u"    queue   :4::::6:  :   a.&..\r\n"
      u"  =   main(not indexed yet) ...  state_shift=0\r\n"
      u"  =   ghost(not indexed yet) ...  state_shift=0\r\n"
      u" \r\n"
      u"\r\n==========================\r\n    indexing states\r\n==========================\r\n"
      u"events quantity=3\r\n"
      u"states quantity=7\r\n"
      u"\r\n\t\t\t.     EVENT \\\\.s"
      u"\r\n\t\t\t.      :3::::3: "
      u"\r\n\t\t\t.     EVENT x.w"
      u"\r\n\t\t\t.      :4::::6: "
      u"\r\n\t\t\t.     state=main index:7"
      u"\r\n\t\t\t.     state=ghost index:0"
      u"WARNING: in EVENT #3 x.w\r\n"
      u"Queue 3(th) element\r\nghost\r\n,which is state, does not have own explicit events ... \r\n"
      u"Replacing it with non-specified event -n\r\n\r\n"
      u"\r\nPosition in the text: 41\r\n";
  const Text& out = f.console->all;
  size_t at = out.find(u"\r\nregistering state:=main");
  ASSERT_NE(at, Text::npos) << to_utf8(out);
  EXPECT_EQ(to_utf8(out.substr(at, want.size())), to_utf8(want));

  // The listing afterwards shows the indexes the records got.
  f.clear();
  f.engine.PrintCompiledSchema();
  EXPECT_NE(f.console->all.find(u"    queue   :4::::6:  :   a.&..\r\n"
                                u"  =   main(7)...  state_shift=0\r\n"
                                u"  =   -n(6)...  state_shift=0\r\n \r\n"),
            Text::npos)
      << to_utf8(f.console->all);
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

TEST(PublicObject, CurrentDialogOfAFreshEngine) {
  Fresh f;
  f.engine.Print_Current_Dialog();
  // Three trace lines at nest depth 2 ("-r" "-schema"): four blanks of indent.
  EXPECT_EQ(to_utf8(f.console->all), to_utf8(u"\r\n\t\t\t.     \r\n\t\t\t.     Current Values for ... "
                                             u"\r\n\t\t\t.     TOKEN:"
                                             u"\r\n\t\t\t.     TYPE :"));
  f.clear();
  f.st().conv.token.token = u"\r\n";
  f.st().conv.token.type = u"s";
  f.engine.Print_Current_Dialog();
  EXPECT_NE(f.console->all.find(u"\r\n\t\t\t.     TOKEN:\\l\r\n\t\t\t.     TYPE :s"), Text::npos)
      << to_utf8(f.console->all);
}

TEST(PublicObject, VariablesOfAFreshEngine) {
  Fresh f;
  struct Case {
    const char16_t* name;
    Text value;
  } cases[] = {
      {u"p_shield", u"RESULT_FILES"},
      {u"p_file_for_GUI", u"Sleeping ... "},
      {u"#", u"2"},
      {u"@state", u"-schema"},
      {u"@nest", u"-r\n-schema\n"},
      {u"indent", u"\r\n"},  // no level holds "-s"
      {u"in", u"-schema \\\\.s.l .compile_schema\r\n ."},
      {u"never_written", u""},
      {u"p_version", f.engine.MyVersion()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.name));
    EXPECT_EQ(to_utf8(f.engine.GetVariableByName(c.name)), to_utf8(c.value));
  }
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// Errors of immediate actions are reported by the compiler with the step text
// naming the action; an action read between the elements of a statement gets
// the parsed-nest extension, one on a line before the first nest line does not.
TEST(PublicObject, ImmediateActionErrorsNameTheAction) {
  struct Case {
    const char* name;
    Text schema;
    bool extended;
  } cases[] = {
      {"before the first nest line", u"\\\\\r\n|READ.\"/nonexistent-dir-x/none.txt\"\r\nn\r\n  x\r\n", false},
      {"between elements", u"\\\\\r\nn\r\n  x :a |READ.\"/nonexistent-dir-x/none.txt\" :b\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh f;
    f.engine.Go(u"schema", c.schema, u"N", u"N");
    const Text& out = f.console->all;
    EXPECT_TRUE(f.st().host.control.projects_stopped);
    size_t at = out.find(u"\r\nE x c e p t i o n :   ");
    ASSERT_NE(at, Text::npos) << to_utf8(out);
    size_t nest = out.find(u"N e s t :             ", at);
    ASSERT_NE(nest, Text::npos);
    EXPECT_EQ(out.substr(at, nest - at).find(u"PARSED NEST: n,") != Text::npos, c.extended) << to_utf8(out);
    EXPECT_NE(out.find(u"in catching procedure \"proc_Schema is: \r\nParsing immediate action: READ\r\n", nest),
              Text::npos)
        << to_utf8(out);
  }
}

}  // namespace
}  // namespace morvane

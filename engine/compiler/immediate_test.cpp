// Tests of immediate actions: commands and program statements run while a
// schema is compiled, program blocks, and the end-of-schema mark.
#include "engine/compiler/immediate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "engine/base/errors.h"
#include "engine/object/engine_init.h"
#include "engine/model/engine_state.h"
#include "tests/support/fake_console.h"
#include "engine/object/run_driver.h"
#include "engine/program/variables.h"
#include "engine/compiler/compiler.h"
#include "engine/model/schema_tables.h"

namespace morvane {
namespace {

// Each test builds its own Engine, so no state carries over between cases. Console output lands in
// the FakeConsole, which lets failing assertions print what the engine reported.
struct Engine {
  EngineState st;
  std::shared_ptr<FakeConsole> console = std::make_shared<FakeConsole>();
  Engine() {
    InitEngineState(st);
    st.host.output.desktop_mode = true;
    st.host.output.console = console;
  }
  /// Sets the current text with the position on its first character, as a
  /// run does before it compiles (the bootstrap compilation ended its own text).
  void text(const Text& t) {
    st.conv.current_text = t;
    // Positions count from 1: FindText searches from position - 1, and length + 1 stands for the
    // end of the text.
    st.conv.position = 1;
    st.host.control.text_terminated = false;
  }
  /// Opens an event statement for program blocks to join.
  void statement() {
    // NewEventStatement makes the new statement the newest one, which is the statement program
    // blocks append to.
    NewEventStatement(st);
    // A first_action of 0 marks the statement as empty, so records() returns nothing for it, and
    // append_program_record stores its first record number there.
    st.schema.edit_tables().events[st.schema.tables().event_count].first_action = 0;
  }
};

/// The records of statement i, one line each: op|part1|part2|part3|part4|qual1|qual4.
std::vector<std::string> records(const EngineState& st, int32_t i) {
  std::vector<std::string> out;
  const EventStatement& e = st.schema.tables().events[i];
  // Statements that received no action record keep first_action 0; without this check the loop
  // would read the unused slot 0.
  if (e.first_action == 0) return out;
  // A statement's records are the contiguous range first_action..last_action, both ends included.
  for (int32_t r = e.first_action; r <= e.last_action; ++r) {
    const ActionRecord& a = st.schema.tables().actions[r];
    // For example ":||p|=x|5|p|p" reads as op ":", empty part1, part2 "p", part3 "=x", part4 "5",
    // qual1 "p" and qual4 "p".
    out.push_back(to_utf8(a.op + u"|" + a.part1 + u"|" + a.part2 + u"|" + a.part3 + u"|" + a.part4 + u"|" + a.qual1 +
                          u"|" + a.qual4));
  }
  return out;
}

/// The queued records from the top down, as type:text.
std::vector<std::string> queue_top_down(const EngineState& st) {
  std::vector<std::string> out;
  // Queue slots are numbered from 1 and the top is slot count. end_of_schema appends bot, then
  // bof, then bop, so this list begins with bop.
  for (int32_t k = st.conv.queue.count; k >= 1; --k)
    out.push_back(to_utf8(st.conv.queue.slots[k].part2 + u":" + st.conv.queue.slots[k].part1));
  return out;
}

TEST(ImmediateTest, CommandRunsAtOnceAndThePositionMovesPastIt) {
  struct Case {
    const char16_t* text;
    int32_t want_position;
    bool want_debug;
    const char16_t* want_indent;
  };
  // Traces: in "|debug.0 rest" the mark is at 1 and the action starts at 2. "debug.0" fills
  // positions 2 to 8, so the position stops on the blank at 9. In "|indent."--" x" the cluster
  // ends with the closing quote at 12. The default indent is three spaces.
  const Case cases[] = {
      {u"|debug rest", 7, true, u"   "},     {u"|debug.0 rest", 9, false, u"   "},
      {u"|debug.Y\nnext", 9, true, u"   "},  {u"|indent.\"--\" x", 13, false, u"--"},
      {u"|nonsense.1 x", 12, false, u"   "},  // unknown names do nothing
      {u"|Debug x", 7, false, u"   "},        // option names are case-sensitive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.text));
    Engine e;
    e.text(c.text);
    // None of these commands ends the text, and proc_Immediate returns text_terminated, so each
    // call gives false.
    EXPECT_FALSE(proc_Immediate(e.st));
    EXPECT_EQ(e.st.conv.position, c.want_position);
    EXPECT_EQ(e.st.host.control.debug.load(), c.want_debug);
    EXPECT_EQ(e.st.schema.indent(), c.want_indent);
    // ImmediateStart's destructor resets immediate_start to 0 whichever way proc_Immediate leaves.
    EXPECT_EQ(e.st.conv.include.immediate_start, 0);
  }
}

TEST(ImmediateTest, StepTextNamesTheAction) {
  Engine e;
  e.text(u"|skip_project.N");
  proc_Immediate(e.st);
  // The step text is the fixed prefix followed by the action name read from the cluster.
  EXPECT_EQ(e.st.conv.step_text, u"Parsing immediate action: skip_project");
}

TEST(ImmediateTest, QuotedPartsWithEscapesAreEvaluatedFirst) {
  Engine e;
  SetVariable(e.st, u"flag", u"N");
  SetVariable(e.st, u"width", u"\t\t");
  // Debug starts on so that the test can see the evaluated action turn it off.
  e.st.host.control.debug = true;
  // Both parts are quoted, so both go through EvaluateOperand before lookup. "$flag" yields N, and
  // N switches the option off.
  e.text(u"|\"\\LDEBUG\".\"$flag\" x");
  proc_Immediate(e.st);
  EXPECT_FALSE(e.st.host.control.debug.load());
  // text() puts the position back on 1, so one engine serves both actions.
  e.text(u"|indent.\"$width\"");
  proc_Immediate(e.st);
  EXPECT_EQ(e.st.schema.indent(), u"\t\t");
}

TEST(ImmediateTest, CommandsThatEndTheTextEndTheSchema) {
  // Each of these makes the action set text_terminated, which proc_Immediate returns as its
  // result.
  for (const char16_t* text : {u"|end x", u"|stop", u"|end_text.N"}) {
    SCOPED_TRACE(to_utf8(text));
    Engine e;
    e.text(text);
    EXPECT_TRUE(proc_Immediate(e.st));
  }
}

TEST(ImmediateTest, ProgramBlockCompilesIntoRecordsOfTheNewestStatement) {
  Engine e;
  e.statement();
  const int32_t i = e.st.schema.tables().event_count;
  // "' a comment" and the blanks, tabs and "\r" are skipped by SkipToSignificant. A quoted
  // parameter keeps kind V instead of being evaluated here.
  e.text(u"|program =x.5\n   ' a comment\n\tpdebug\n  \"a b\".\"$x\"\r\n  end_program after");
  EXPECT_FALSE(proc_Immediate(e.st));
  const std::vector<std::string> want = {
      ":||p|=x|5|p|p", ":||p|pdebug||p|p",
      ":||p|a b|\\$x |p|V",  // the quoted parameter is kept for evaluation at run time
  };
  EXPECT_EQ(records(e.st, i), want);
  // Nothing of the block ran.
  EXPECT_FALSE(e.st.host.control.pdebug);
  EXPECT_EQ(GetVariable(e.st, u"x"), u"");
  // The position stands after end_program.
  EXPECT_EQ(e.st.conv.current_text.substr(e.st.conv.position - 1), u" after");
  // The step text joins "Parsing command" and the name with no blank between them, and it holds
  // the last statement read, end_program.
  EXPECT_EQ(e.st.conv.step_text, u"Parsing commandend_program in program block. ");
}

TEST(ImmediateTest, ProgramBlockUsesTheCurrentActionCharacter) {
  Engine e;
  e.statement();
  // append_program_record reads the action mark when each record is made, so a mark changed before
  // the block shows in its records.
  e.st.schema.edit_alphabet().action_mark = u"!";
  e.text(u"|program debug end_program");
  proc_Immediate(e.st);
  auto got = records(e.st, e.st.schema.tables().event_count);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "!||p|debug||p|p");
}

TEST(ImmediateTest, ProgramBlockWithoutEndStopsWithItsMessage) {
  // These cases are a block ended by a line feed, a block with nothing after "program", and an
  // end_program hidden in a comment. In each, SkipToSignificant reaches the end and returns the
  // empty text.
  for (const char16_t* text : {u"|program =x.5\n", u"|program", u"|program debug ' end_program"}) {
    SCOPED_TRACE(to_utf8(text));
    Engine e;
    e.statement();
    e.text(text);
    try {
      proc_Immediate(e.st);
      FAIL() << "no error";
    } catch (const EngineError& err) {
      EXPECT_EQ(err.number(), kEngineError);
      EXPECT_EQ(err.description(), u"Unexpectable action-program end.");
    }
    // The guard's destructor runs during stack unwinding, so the thrown error still clears
    // immediate_start.
    EXPECT_EQ(e.st.conv.include.immediate_start, 0);
  }
}

TEST(ImmediateTest, NamesProgramAndEndProgramAreCaseSensitive) {
  Engine e;
  e.statement();
  const size_t before = e.st.schema.tables().actions.size();
  // "Program" differs from "program", so it goes to proc_Program and RunCommand. Both decline it,
  // it only warns, and no record is added.
  e.text(u"|Program debug");  // not a block: an unknown command
  EXPECT_FALSE(proc_Immediate(e.st));
  EXPECT_EQ(e.st.schema.tables().actions.size(), before);
  // "End_program" is not the closing word, so it is recorded as a statement, and the block runs on
  // to "end_program".
  e.text(u"|program End_program end_program");
  proc_Immediate(e.st);
  EXPECT_EQ(records(e.st, e.st.schema.tables().event_count), std::vector<std::string>{":||p|End_program||p|p"});
}

TEST(ImmediateTest, EndOfSchemaMarkQueuesTheStartEventsOfTheFirstText) {
  struct Case {
    const char* what;
    const char16_t* sub_path;
    bool terminated;
    int32_t top_state;
    std::vector<std::string> want;  // top of the queue first
  };
  // With umbrella /home/u and sub path S/sub the queued parent reads u/S/sub. An empty sub path
  // leaves p_local_path empty, so no bof is queued.
  const Case cases[] = {
      {"file unit", u"", false, kStateSchema, {"bop:a.txt", "bot:txt"}},
      {"inside a folder", u"S/sub", false, kStateSchema, {"bop:a.txt", "bof:u/S/sub", "bot:txt"}},
      {"text already ended", u"", true, kStateSchema, {}},
      {"not compiling the first text", u"", false, kStateRoot, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine e;
    e.st.conv.run.extension = u"txt";
    e.st.conv.run.file_name = u"a.txt";
    e.st.conv.run.umbrella = u"/home/u";
    e.st.conv.run.sub_path = c.sub_path;
    e.st.conv.run.project_events = false;
    // The cases switch the top of the nest by writing slot 2. Only kStateSchema there, together
    // with an unterminated text, queues the start events.
    e.st.conv.nest.slots[2] = c.top_state;
    e.st.conv.queue.count = 0;
    // The blank after the mark stops ReadCluster with no parts. A cluster count of 0 takes the
    // end-of-schema path, and the position moves to 2.
    e.text(u"| rest");
    e.st.host.control.text_terminated = c.terminated;
    EXPECT_TRUE(proc_Immediate(e.st));
    EXPECT_EQ(e.st.conv.position, 2);
    EXPECT_EQ(queue_top_down(e.st), c.want);
    // project_events is set only in the branch that queues events.
    EXPECT_EQ(e.st.conv.run.project_events, !c.want.empty());
  }
}

TEST(ImmediateTest, MarkAtTheEndOfTheTextEndsTheSchema) {
  Engine e;
  e.st.conv.nest.slots[2] = kStateRoot;
  // A mark as the last character leaves the position at length + 1. The empty cluster still counts
  // as the end-of-schema mark.
  e.text(u"|");
  EXPECT_TRUE(proc_Immediate(e.st));
  EXPECT_EQ(e.st.conv.position, 2);
}

// ---- Whole compilations ----

/// Compiles `schema` from its first character with the nest of a fresh engine.
void compile(Engine& e, const Text& schema) {
  e.text(schema);
  e.st.host.control.text_terminated = false;
  // proc_Schema reads through the reading primitives, which run every immediate action at the
  // place it stands in the text.
  proc_Schema(e.st);
}

/// The statement whose pattern text is `pattern`, 0 when none has it.
int32_t statement_of(const EngineState& st, const Text& pattern) {
  // Statements are numbered from 1 to event_count, and the first one whose pattern matches is
  // returned.
  for (int32_t i = 1; i <= st.schema.tables().event_count; ++i)
    if (st.schema.tables().events[i].pattern_text == pattern) return i;
  return 0;
}

TEST(ImmediateSchemaTest, ProgramBlocksJoinTheStatementTheyAreReadIn) {
  Engine e;
  // The first block is read inside statement x, between its actions :a and :b. The second one,
  // standing in column 1, joins y, the newest statement at that point, and z gets no record.
  compile(e,
          u"main\n"
          u"  x.w :a |program\n"
          u"       =v.5\n"
          u"       debug\n"
          u"  end_program :b\n"
          u"  y.w :c\n"
          u"|program pdebug.\"Y\" end_program\n"
          u"  z.w\n");
  // On failure the whole console output is printed, to show which error stopped the run.
  EXPECT_FALSE(e.st.host.control.projects_stopped.load()) << to_utf8(e.console->all);
  EXPECT_EQ(records(e.st, statement_of(e.st, u"x")),
            (std::vector<std::string>{":|a|&|||p|p", ":||p|=v|5|p|p", ":||p|debug||p|p", ":|b|&|||p|p"}));
  EXPECT_EQ(records(e.st, statement_of(e.st, u"y")), (std::vector<std::string>{":|c|&|||p|p", ":||p|pdebug|Y|p|P"}));
  EXPECT_TRUE(records(e.st, statement_of(e.st, u"z")).empty());
  EXPECT_FALSE(e.st.host.control.debug.load());  // nothing of a block runs while compiling
  EXPECT_EQ(GetVariable(e.st, u"v"), u"");
}

TEST(ImmediateSchemaTest, ProgramBlockAtTheEndOfTheTextStopsTheRun) {
  Engine e;
  // The block is never closed. The error raised is reported on the console, and the run is stopped
  // instead of the error reaching the test.
  compile(e, u"main\n  x.w |program =v.5\n   debug\n");
  EXPECT_TRUE(e.st.host.control.projects_stopped.load());
  EXPECT_TRUE(e.st.host.control.text_terminated.load());
  EXPECT_NE(e.console->all.find(u"Unexpectable action-program end."), Text::npos) << to_utf8(e.console->all);
}

TEST(ImmediateSchemaTest, CommandsRunInTextOrderWhileCompiling) {
  Engine e;
  // Each command takes effect before the following lines are read. After "#" becomes the comment
  // mark, "'x" is a pattern, and after "!" becomes the action mark, "!z" is an action of y.
  compile(e,
          u"|SALPH_Comment.#\n"
          u"# a comment in the new style\n"
          u"main\n"
          u"  'x.w   # a pattern that starts with the old comment character\n"
          u"|SALPH_Action.!\n"
          u"  y.w !z\n");
  EXPECT_FALSE(e.st.host.control.projects_stopped.load()) << to_utf8(e.console->all);
  EXPECT_NE(statement_of(e.st, u"'x"), 0);
  EXPECT_EQ(records(e.st, statement_of(e.st, u"y")), std::vector<std::string>{"!|z|&|||p|p"});
}

TEST(ImmediateSchemaTest, TwoCharacterMarkMakesImmediateActionsImpossible) {
  Engine e;
  // is_char accepts only a one-character entry, so after this command no character counts as the
  // immediate mark.
  compile(e, u"|SALPH_Immidiate.\"||\"\nmain\n  x.w |debug\n| rest\n");
  EXPECT_FALSE(e.st.host.control.debug.load());
  // The would-be action is read as an ordinary bare action.
  EXPECT_EQ(records(e.st, statement_of(e.st, u"x")), std::vector<std::string>{":||debug|&|||p|p"});
  // The lone mark no longer ends the schema: it is a nest line, and the text compiles to its end.
  EXPECT_NE(FindState(e.st, u"|"), 0);
  EXPECT_NE(statement_of(e.st, u"rest"), 0);
  EXPECT_TRUE(e.st.host.control.text_terminated.load());
}

TEST(ImmediateSchemaTest, EndOfSchemaMarkLeavesTheRestOfTheTextToConvert) {
  Engine e;
  e.st.conv.run.extension = u"txt";
  e.st.conv.run.file_name = u"s.txt";
  e.st.conv.queue.count = 0;
  // The mark ends the schema before " x y" is read. That rest stays in the current text, to be
  // converted later.
  compile(e, u"' comment\nmain\n  x.w :a\n| x y\n");
  EXPECT_FALSE(e.st.host.control.text_terminated.load());
  EXPECT_FALSE(e.st.host.control.projects_stopped.load());
  EXPECT_EQ(e.st.conv.current_text.substr(e.st.conv.position - 1), u" x y\n");
  // There is no sub path, so only bop and bot are queued, bop on top.
  EXPECT_EQ(queue_top_down(e.st), (std::vector<std::string>{"bop:s.txt", "bot:txt"}));
  EXPECT_TRUE(e.st.conv.run.project_events);
  EXPECT_EQ(e.st.conv.nest.depth, 1);  // "-schema" is left, so the rest is converted
}

TEST(ImmediateSchemaTest, MarkBeforeTheFirstNestLineEndsAtOnce) {
  Engine e;
  const int32_t before = e.st.schema.tables().event_count;
  // The mark in column 1 ends the schema before "main" is read, so no statement is added.
  compile(e, u"' one\n' two\n|\nmain\n  x.w\n");
  EXPECT_EQ(e.st.schema.tables().event_count, before);
  EXPECT_FALSE(e.st.host.control.text_terminated.load());
}

TEST(ImmediateSchemaTest, ProgramBlockBeforeTheFirstStatementJoinsTheLastOne) {
  Engine e;
  // A block read before any statement of the text appends to the newest existing statement, here
  // the last one left by the bootstrap.
  const int32_t last = e.st.schema.tables().event_count;  // the bootstrap's catch-all statement
  const auto before = records(e.st, last);
  compile(e, u"|program debug.N end_program\nmain\n  x.w\n");
  auto want = before;
  want.push_back(":||p|debug|N|p|p");
  EXPECT_EQ(records(e.st, last), want);
}

TEST(ImmediateSchemaTest, RestOfTheFirstTextIsConvertedAfterTheMark) {
  // Through the run driver, as a caller compiles a schema on a fresh engine.
  EngineState& st = reset_thread_engine_state();
  InitEngineState(st);
  auto console = std::make_shared<FakeConsole>();
  st.host.output.desktop_mode = true;
  st.host.output.console = console;
  // After the mark, bop runs first and writes "[bop]", and bot writes "[bot txt]". Each word of "
  // one two" then writes itself followed by "/", which gives "[bop][bot txt]one/two/".
  Go(st, u"s.txt",
     u"ignored \\\\\n"
     u"-r\n"
     u"  .bop :\"[bop]\"\n"
     u"  .bot :\"[bot \" :.& :\"]\"\n"
     u"  .w :.& :\"/\"\n"
     u"  .eot :.end\n"
     u"| one two\n",
     u"N", u"N");
  EXPECT_EQ(to_utf8(st.conv.result), "[bop][bot txt]one/two/") << to_utf8(console->all);
  EXPECT_FALSE(st.host.control.projects_stopped.load());
}

namespace fs = std::filesystem;

/// A scratch folder that the schema's includes are read from.
struct Folder {
  // The process id and the test name keep the folder apart from other runs and other tests.
  fs::path root = fs::temp_directory_path() / ("morvane_imm_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  Folder() {
    // Removing the folder first drops any files left by an earlier run that did not clean up.
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~Folder() { fs::remove_all(root); }
  // Binary mode writes the bytes unchanged, line ends included.
  void put(const char* name, const std::string& bytes) { std::ofstream(root / name, std::ios::binary) << bytes; }
};

TEST(ImmediateSchemaTest, IncludeIsCompiledInPlaceOfTheAction) {
  Engine e;
  Folder f;
  f.put("inc.txt", "  y.w :fromfile\n");
  e.st.conv.run.umbrella = u(f.root.string());
  // The INCL text is replaced by the file's contents at the position of the action, so y is
  // compiled between x and z. The lowercase include names a missing file, yet the run is not
  // stopped.
  compile(e, u"main\n  x.w :a\n|INCL.\"inc.txt\"\n  z.w :z\n|incl.\"missing.txt\"\n  w.w\n");
  EXPECT_FALSE(e.st.host.control.projects_stopped.load()) << to_utf8(e.console->all);
  const int32_t x = statement_of(e.st, u"x"), y = statement_of(e.st, u"y"), z = statement_of(e.st, u"z");
  ASSERT_NE(y, 0);
  EXPECT_EQ(y, x + 1);
  EXPECT_EQ(z, y + 1);
  EXPECT_EQ(statement_of(e.st, u"w"), z + 1);
  EXPECT_EQ(records(e.st, y), std::vector<std::string>{":|fromfile|&|||p|p"});
  // Neither action's text is left in the current text after compiling.
  EXPECT_EQ(e.st.conv.current_text.find(u"INCL"), Text::npos);
  EXPECT_EQ(e.st.conv.current_text.find(u"incl"), Text::npos);
}

TEST(ImmediateSchemaTest, SchemaThatIncludesItselfStopsWithAnError) {
  struct Case {
    const char* file;
    const char16_t* message;
  } cases[] = {
      // Only the include: the nesting bound ends it.
      {"' again\n|INCL.\"self.txt\"\n", u"attempted to go out of nested include limit 1000"},
      // Statements on the way: the statement table fills up first.
      {"main\n  x.w\n|INCL.\"self.txt\"\n", u"attempted to go out of event array limit 1000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Engine e;
    Folder f;
    f.put("self.txt", c.file);
    e.st.conv.run.umbrella = u(f.root.string());
    // Each include inserts the file again, so compiling can only end at a bound. Which bound comes
    // first depends on whether the file adds statements.
    compile(e, u"|INCL.\"self.txt\"\n");
    EXPECT_TRUE(e.st.host.control.projects_stopped.load());
    EXPECT_NE(e.console->all.find(c.message), Text::npos) << to_utf8(e.console->all.substr(0, 3000));
    // The size check shows the text stopped growing when the error ended the run.
    EXPECT_LT(e.st.conv.current_text.size(), 100000u);
  }
}

TEST(ImmediateSchemaTest, RandomSchemaTextsEndInAReportOrASchema) {
  // Pieces that matter to immediate actions, joined at random. Nothing here may
  // suspend the run or reach outside the scratch folder.
  const std::vector<Text> pieces = {u"|",
                                    u"| ",
                                    u"|program",
                                    u"end_program",
                                    u"|end_program",
                                    u".",
                                    u"..",
                                    u"\"",
                                    u"\\",
                                    u"$",
                                    u"$x",
                                    u"'",
                                    u" ",
                                    u"  ",
                                    u"\n",
                                    u"\r\n",
                                    u"\t",
                                    u"a",
                                    u"x.w",
                                    u"main",
                                    u"-r",
                                    u":",
                                    u"=v.5",
                                    u"debug",
                                    u"debug.N",
                                    u"pdebug.0",
                                    u"indent.\"-\"",
                                    u"percept.html",
                                    u"INCL.\"inc.txt\"",
                                    u"INCL.\"self.txt\"",
                                    u"incl.x",
                                    u"PUT$d.1",
                                    u"WOPEN$d.f",
                                    u"ROPEN$d.\"inc.txt\"",
                                    u"CLOSE$d",
                                    u"OLEN$d,n",
                                    u"READ$r.\"inc.txt\"",
                                    u"FLEN.\"inc.txt\"",
                                    u"SALPH_Immidiate.\"|\"",
                                    u"SALPH_Comment.#",
                                    u"SALPH_Action.\"\"",
                                    u"ALPH_TextStringEsc.\"'\"",
                                    u"\"\\LDEBUG\"",
                                    u"\"$x\"",
                                    u"=",
                                    u">",
                                    u"<",
                                    u"+",
                                    u"*",
                                    u"0",
                                    u"9",
                                    u"end_text.N",
                                    u"clear_global_queue"};
  Folder f;
  f.put("inc.txt", "  y.w :z |debug.N\n");
  f.put("self.txt", "|INCL.\"self.txt\"\n");
  // The fixed seed makes every run build the same 3000 texts, so a failure can be reproduced.
  std::mt19937 rng(20261212);
  for (int round = 0; round < 3000; ++round) {
    Text text;
    // Each text joins 0 to 23 random pieces.
    const int n = static_cast<int>(rng() % 24);
    for (int k = 0; k < n; ++k) text += pieces[rng() % pieces.size()];
    // Every third non-empty text is cut to a random shorter length, to leave marks, quotes and
    // blocks unfinished.
    if (round % 3 == 0 && !text.empty()) text.resize(rng() % text.size());  // truncated
    SCOPED_TRACE(to_utf8(text));
    Engine e;
    e.st.conv.run.umbrella = u(f.root.string());
    e.st.conv.run.save_to_disk = u"N";
    // Even rounds compile the whole text. Odd rounds run a single immediate action on the text
    // behind a mark.
    if (round % 2 == 0) {
      compile(e, text);
    } else {
      e.text(u"|" + text);
      try {
        proc_Immediate(e.st);  // an include leaves the position on its mark
      } catch (const EngineError&) {
        // A reported error is a fine end; anything else fails the test.
      }
    }
    // These invariants must hold whether the round ends normally or by an error: the run is not
    // suspended, immediate_start is cleared, and the position stays within one past the end
    // position length + 1.
    EXPECT_FALSE(e.st.host.control.suspend.load());
    EXPECT_EQ(e.st.conv.include.immediate_start, 0);
    EXPECT_LE(e.st.conv.position, static_cast<int32_t>(e.st.conv.current_text.size()) + 2);
  }
}

}  // namespace
}  // namespace morvane

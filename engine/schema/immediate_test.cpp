// Tests of immediate actions: commands and program statements run while a
// schema is compiled, program blocks, and the end-of-schema mark.
#include "engine/schema/immediate.h"

#include <gtest/gtest.h>

#include "engine/diagnostics/errors.h"
#include "engine/object/engine_init.h"
#include "engine/object/engine_state.h"
#include "engine/object/fake_console.h"
#include "engine/program/variables.h"
#include "engine/schema/compiler.h"
#include "engine/schema/schema_tables.h"

namespace morvane {
namespace {

// InitEngineState runs before the console is attached.
struct Engine {
  EngineState st;
  std::shared_ptr<FakeConsole> console = std::make_shared<FakeConsole>();
  Engine() {
    InitEngineState(st);
    st.output.desktop_mode = true;
    st.output.console = console;
  }
  /// Sets the current text with the position on its first character.
  void text(const Text& t) {
    st.current_text = t;
    // Positions count from 1, so position p stands on current_text[p - 1].
    st.position = 1;
  }
  /// Opens an event statement for program blocks to join.
  void statement() {
    NewEventStatement(st);
    // A first_action of 0 marks a statement with no records, and records() returns nothing for it.
    st.tables.events[st.tables.event_count].first_action = 0;
  }
};

/// The records of statement i, one line each: op|part1|part2|part3|part4|qual1|qual4.
std::vector<std::string> records(const EngineState& st, int32_t i) {
  std::vector<std::string> out;
  const EventStatement& e = st.tables.events[i];
  if (e.first_action == 0) return out;
  // The range first_action..last_action includes both ends.
  for (int32_t r = e.first_action; r <= e.last_action; ++r) {
    const ActionRecord& a = st.tables.actions[r];
    out.push_back(to_utf8(a.op + u"|" + a.part1 + u"|" + a.part2 + u"|" + a.part3 + u"|" + a.part4 +
                          u"|" + a.qual1 + u"|" + a.qual4));
  }
  return out;
}

/// The queued records from the top down, as type:text.
std::vector<std::string> queue_top_down(const EngineState& st) {
  std::vector<std::string> out;
  // Queue slots count from 1 up to queue.count, so walking down lists the newest record first.
  // part2 holds the event type and part1 its text.
  for (int32_t k = st.queue.count; k >= 1; --k)
    out.push_back(to_utf8(st.queue.slots[k].part2 + u":" + st.queue.slots[k].part1));
  return out;
}

// The position ends on the first character after the command. In |debug.0 rest the bar is 1, debug
// is 2 to 6, the dot is 7 and the 0 is 8, so 9 is the space. An unknown name is skipped the same
// way.
TEST(ImmediateTest, CommandRunsAtOnceAndThePositionMovesPastIt) {
  struct Case {
    const char16_t* text;
    int32_t want_position;
    bool want_debug;
    const char16_t* want_indent;
  };
  const Case cases[] = {
      {u"|debug rest", 7, true, u"   "},
      {u"|debug.0 rest", 9, false, u"   "},
      {u"|debug.Y\nnext", 9, true, u"   "},
      {u"|indent.\"--\" x", 13, false, u"--"},
      {u"|nonsense.1 x", 12, false, u"   "},  // unknown names do nothing
      {u"|Debug x", 7, false, u"   "},       // option names are case-sensitive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.text));
    Engine e;
    e.text(c.text);
    EXPECT_FALSE(proc_Immediate(e.st));
    EXPECT_EQ(e.st.position, c.want_position);
    EXPECT_EQ(e.st.control.debug.load(), c.want_debug);
    EXPECT_EQ(e.st.indent, c.want_indent);
    // immediate_start is back at 0 after every command.
    EXPECT_EQ(e.st.options.immediate_start, 0);
  }
}

TEST(ImmediateTest, StepTextNamesTheAction) {
  Engine e;
  e.text(u"|skip_project.N");
  proc_Immediate(e.st);
  EXPECT_EQ(e.st.step_text, u"Parsing immediate action: skip_project");
}

TEST(ImmediateTest, QuotedPartsWithEscapesAreEvaluatedFirst) {
  Engine e;
  SetVariable(e.st, u"flag", u"N");
  SetVariable(e.st, u"width", u"\t\t");
  e.st.control.debug = true;
  // Both quoted parts are evaluated before the command runs, so $flag gives the parameter N and
  // debug goes off.
  e.text(u"|\"\\LDEBUG\".\"$flag\" x");
  proc_Immediate(e.st);
  EXPECT_FALSE(e.st.control.debug.load());
  e.text(u"|indent.\"$width\"");
  proc_Immediate(e.st);
  EXPECT_EQ(e.st.indent, u"\t\t");
}

TEST(ImmediateTest, CommandsThatEndTheTextEndTheSchema) {
  // An action that ends the text makes proc_Immediate return true, which ends the schema.
  // end_text.N does so despite its N.
  for (const char16_t* text : {u"|end x", u"|stop", u"|end_text.N"}) {
    SCOPED_TRACE(to_utf8(text));
    Engine e;
    e.text(text);
    EXPECT_TRUE(proc_Immediate(e.st));
  }
}

// The block adds one record per statement and runs none of them. The comment line adds no record.
// The record of the quoted command has V in its last field and holds its parameter unevaluated.
TEST(ImmediateTest, ProgramBlockCompilesIntoRecordsOfTheNewestStatement) {
  Engine e;
  e.statement();
  const int32_t i = e.st.tables.event_count;
  e.text(u"|program =x.5\n   ' a comment\n\tpdebug\n  \"a b\".\"$x\"\r\n  end_program after");
  EXPECT_FALSE(proc_Immediate(e.st));
  const std::vector<std::string> want = {
      ":||p|=x|5|p|p",
      ":||p|pdebug||p|p",
      ":||p|a b|\\$x |p|V",  // the quoted parameter is kept for evaluation at run time
  };
  EXPECT_EQ(records(e.st, i), want);
  // Nothing of the block ran.
  EXPECT_FALSE(e.st.control.pdebug);
  EXPECT_EQ(GetVariable(e.st, u"x"), u"");
  // The position stands after end_program.
  EXPECT_EQ(e.st.current_text.substr(e.st.position - 1), u" after");
  // step_text names end_program with no space after command, just as the engine writes it.
  EXPECT_EQ(e.st.step_text, u"Parsing commandend_program in program block. ");
}

TEST(ImmediateTest, ProgramBlockUsesTheCurrentActionCharacter) {
  Engine e;
  e.statement();
  // The record op follows the alphabet as it stands when the block is compiled, not the default
  // colon.
  e.st.alphabet.SALPH_Action = u"!";
  e.text(u"|program debug end_program");
  proc_Immediate(e.st);
  auto got = records(e.st, e.st.tables.event_count);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "!||p|debug||p|p");
}

TEST(ImmediateTest, ProgramBlockWithoutEndStopsWithItsMessage) {
  // All three texts lack a real end_program; in the last one it sits after the comment mark. Each
  // throws the same engine error, and immediate_start is still reset to 0.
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
    EXPECT_EQ(e.st.options.immediate_start, 0);
  }
}

TEST(ImmediateTest, NamesProgramAndEndProgramAreCaseSensitive) {
  Engine e;
  e.statement();
  const size_t before = e.st.tables.actions.size();
  // Program with a capital P is not a block, so no record is added.
  e.text(u"|Program debug");  // not a block: an unknown command
  EXPECT_FALSE(proc_Immediate(e.st));
  EXPECT_EQ(e.st.tables.actions.size(), before);
  // End_program does not close the block. It is compiled as an ordinary command record.
  e.text(u"|program End_program end_program");
  proc_Immediate(e.st);
  EXPECT_EQ(records(e.st, e.st.tables.event_count), std::vector<std::string>{":||p|End_program||p|p"});
}

TEST(ImmediateTest, EndOfSchemaMarkQueuesTheStartEventsOfTheFirstText) {
  struct Case {
    const char* what;
    const char16_t* sub_path;
    bool terminated;
    int32_t top_state;
    std::vector<std::string> want;  // top of the queue first
  };
  // Start events are queued only when the text has not ended and nest slot 2 holds kStateSchema.
  // bop comes out on top and bot at the bottom, and bof is added only when a sub_path is set.
  // project_events ends up true exactly when something was queued.
  const Case cases[] = {
      {"file unit", u"", false, kStateSchema, {"bop:a.txt", "bot:txt"}},
      {"inside a folder", u"S/sub", false, kStateSchema, {"bop:a.txt", "bof:u/S/sub", "bot:txt"}},
      {"text already ended", u"", true, kStateSchema, {}},
      {"not compiling the first text", u"", false, kStateRoot, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine e;
    e.st.run.extension = u"txt";
    e.st.run.file_name = u"a.txt";
    e.st.run.umbrella = u"/home/u";
    e.st.run.sub_path = c.sub_path;
    e.st.run.project_events = false;
    e.st.control.text_terminated = c.terminated;
    e.st.nest.slots[2] = c.top_state;
    e.st.queue.count = 0;
    // A bar followed by a space is the end-of-schema mark, and the position moves only past the
    // bar.
    e.text(u"| rest");
    EXPECT_TRUE(proc_Immediate(e.st));
    EXPECT_EQ(e.st.position, 2);
    EXPECT_EQ(queue_top_down(e.st), c.want);
    EXPECT_EQ(e.st.run.project_events, !c.want.empty());
  }
}

TEST(ImmediateTest, MarkAtTheEndOfTheTextEndsTheSchema) {
  Engine e;
  e.st.nest.slots[2] = kStateRoot;
  // A bar as the last character of the text still ends the schema, and the position moves one past
  // the bar.
  e.text(u"|");
  EXPECT_TRUE(proc_Immediate(e.st));
  EXPECT_EQ(e.st.position, 2);
}

}  // namespace
}  // namespace morvane

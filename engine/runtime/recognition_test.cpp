// Tests of event recognition and the global queue.
#include "engine/runtime/recognition.h"

#include <gtest/gtest.h>

#include "engine/object/engine_init.h"
#include "tests/support/reference_runtime.h"
#include "engine/compiler/compiler.h"
#include "engine/model/schema_tables.h"
#include "engine/runtime/tokenizer.h"

namespace morvane {
namespace {

using reference::Bench;
using reference::record;

// Writes the two fields that recognize_statement, reference::recognize and proc_Instruction all
// read as the current token.
void set_token(EngineState& st, const Text& token, const Text& type) {
  st.conv.token.token = token;
  st.conv.token.type = type;
}

// The queue from the top down, as "op part1.part2" texts.
std::vector<Text> queue_top_down(const EngineState& st) {
  std::vector<Text> out;
  // Queue slots are 1-based, with count as the topmost slot, so counting down lists the top first;
  // slot 0 is never read.
  for (int32_t i = st.conv.queue.count; i >= 1; --i) {
    const ActionRecord& r = st.conv.queue.slots[i];
    // The op comes first, then part1 and part2 joined by a dot: append_event(st, u"one", u"w")
    // reads "+one.w" under the default event mark.
    out.push_back(r.op + r.part1 + u"." + r.part2);
  }
  return out;
}

// ---------------------------------------------------------------------------
// The global queue.

TEST(GlobalQueueTest, AppendPutsOnTopInsertPutsAtTheBottom) {
  Bench b;
  append_event(b.st, u"one", u"w");
  append_event(b.st, u"two", u"w");
  // The inserted event goes under the two appended ones, so the top-down order is two, one, last.
  insert_event_at_bottom(b.st, u"last", u"eop");
  EXPECT_EQ(queue_top_down(b.st), (std::vector<Text>{u"+two.w", u"+one.w", u"+last.eop"}));
  // Slot 1 is the bottom, which holds the inserted "last" event; it is the record whose qualifiers
  // and empty part3 are checked.
  const ActionRecord& r = b.st.conv.queue.slots[1];
  EXPECT_EQ(r.qual1, u"p");
  EXPECT_EQ(r.qual4, u"p");
  EXPECT_TRUE(r.part3.empty());
  // The event op follows the alphabet in force.
  b.st.schema.edit_alphabet().event_mark = u"#";
  // Only the new record is checked, at slot count, which is the top.
  append_event(b.st, u"x", u"w");
  EXPECT_EQ(b.st.conv.queue.slots[b.st.conv.queue.count].op, u"#");
}

// Each push operation fills the last free slot, then must throw on the next push. append_event
// reports kTextError while the other two report kEngineError, and push_record's wording differs in
// case and punctuation, so each case names its own number and text.
TEST(GlobalQueueTest, OverflowRaisesEachOperationsErrorAndKeepsTheQueue) {
  struct Case {
    const char* name;
    void (*push)(EngineState&);
    int number;
    Text message;
  } cases[] = {
      {"append_event", [](EngineState& st) { append_event(st, u"x", u"w"); }, kTextError, u"no space in global-queue"},
      {"insert_event_at_bottom", [](EngineState& st) { insert_event_at_bottom(st, u"x", u"w"); }, kEngineError,
       u"no space in global-queue"},
      {"push_record", [](EngineState& st) { push_record(st, record(u":", u"a")); }, kEngineError,
       u"No space in global queue."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    // kMaxQueue - 1 appends leave exactly one free slot for the case's first push.
    for (int i = 0; i < kMaxQueue - 1; ++i) append_event(b.st, u"y", u"w");
    c.push(b.st);  // the last free slot
    EXPECT_EQ(b.st.conv.queue.count, kMaxQueue);
    try {
      c.push(b.st);
      ADD_FAILURE() << "no error";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.number(), c.number);
      EXPECT_EQ(e.description(), c.message);
    }
    // A failed push leaves count at kMaxQueue, so overflow neither drops nor half-writes a record.
    EXPECT_EQ(b.st.conv.queue.count, kMaxQueue);
  }
}

TEST(GlobalQueueTest, ClearAndReset) {
  Bench b;
  append_event(b.st, u"x", u"w");
  b.st.conv.queue.mode = u"1";
  b.st.conv.actions.streams.push_back(30);
  b.st.conv.actions.pending_prefix = u"\r\n   ";
  // clear_queue empties the records and the mode but leaves one entry in actions.streams.
  clear_queue(b.st);
  EXPECT_EQ(b.st.conv.queue.count, 0);
  EXPECT_TRUE(b.st.conv.queue.mode.empty());
  EXPECT_EQ(b.st.conv.actions.streams.size(), 1u);
  append_event(b.st, u"x", u"w");
  b.st.conv.queue.mode = u"2";
  // reset_queue goes further: it also empties streams and pending_prefix.
  reset_queue(b.st);
  EXPECT_EQ(b.st.conv.queue.count, 0);
  EXPECT_TRUE(b.st.conv.queue.mode.empty());
  EXPECT_TRUE(b.st.conv.actions.streams.empty());
  EXPECT_TRUE(b.st.conv.actions.pending_prefix.empty());
}

// ---------------------------------------------------------------------------
// Recognition.

TEST(RecognitionTest, FirstMatchingStatementInSchemaOrder) {
  // want is the 1-based number of the statement in schema order, or 0 when none matches;
  // word_exact sets word_case_sensitive.
  struct Case {
    const char* name;
    std::vector<Text> nest;  // current nest
    Text token, type;
    bool word_exact;
    int32_t want;
  } cases[] = {
      {"same pattern: the earlier wins", {u"-r"}, u"x", u"w", true, 1},
      {"case-folded word", {u"-r"}, u"BEGIN", u"w", false, 3},
      {"exact word", {u"-r"}, u"BEGIN", u"w", true, 6},
      {"statement nest deeper than the nest", {u"p", u"q"}, u"deep", u"w", true, 6},
      {"dash matches any state", {u"p", u"z", u"q"}, u"deep", u"w", true, 4},
      {"only the top of the nest counts", {u"-r", u"p", u"z", u"q"}, u"deep", u"w", true, 4},
      {"empty pattern takes the type", {u"-r"}, u"zzz", u"id", true, 5},
      {"any catches events", {u"-r"}, u"", u"bot", true, 6},
      {"any skips exc", {u"-r"}, u"report", u"exc", true, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    // Traces for the cases: "x.w" matches 1 and 2, and the earlier one wins. Case-folded "BEGIN"
    // meets "Begin" at 3; exact "BEGIN" falls through to the type-"a" statement 6. Nest {p,q} is
    // shallower than statement 4's three levels, so 4 is skipped. In {-r,p,z,q} only the top three
    // states p,z,q are compared with 4's p,-,q.
    b.statement({u"-"}, u"x", u"w");                 // 1
    b.statement({u"-"}, u"x", u"w");                 // 2
    b.statement({u"-r"}, u"Begin", u"w");            // 3
    b.statement({u"p", u"-", u"q"}, u"deep", u"w");  // 4
    b.statement({u"-"}, u"", u"id");                 // 5
    b.statement({u"-"}, u"", u"a");                  // 6
    // An "exc" token skips the any-statement 6 and reaches 7, whose type is exc.
    b.statement({u"-"}, u"", u"exc");                // 7
    b.st.schema.edit_options().word_case_sensitive = c.word_exact;
    b.nest(c.nest);
    set_token(b.st, c.token, c.type);
    EXPECT_EQ(recognize_statement(b.st), c.want);
    // The reference implementation must agree with the indexed one on every case.
    EXPECT_EQ(reference::recognize(b.st), c.want);
  }
}

TEST(RecognitionTest, TypesAreToldApartExactly) {
  // Each type finds only its own statement, also when it resembles a common one.
  const std::vector<Text> types = {u"w", u"ww",  u"W",  u"id",   u"i",   u"idx", u"s",  u"k",
                                   u"n", u"exc", u"ex", u"excs", u"str", u"K",   u"bot"};
  for (size_t t = 0; t < types.size(); ++t) {
    SCOPED_TRACE(to_utf8(types[t]));
    Bench b;
    // Statements are added in list order, so type t is statement t+1. Near-miss types such as "W",
    // "ex", "excs" and "ww" must not share a statement with "w" or "exc".
    for (const Text& type : types) b.statement({u"-"}, u"x", type);
    b.nest({u"-r"});
    set_token(b.st, u"x", types[t]);
    EXPECT_EQ(recognize_statement(b.st), static_cast<int32_t>(t) + 1);
    EXPECT_EQ(reference::recognize(b.st), static_cast<int32_t>(t) + 1);
    set_token(b.st, u"y", types[t]);
    // Every pattern here is the literal "x" and none is empty or of type "a", so token "y" finds
    // nothing.
    EXPECT_EQ(recognize_statement(b.st), 0);
  }
}

TEST(RecognitionTest, ListPatternsMatchMembers) {
  Bench b;
  b.statement({u"-"}, u"names", u"l");
  // The variable holds newline-separated members. The cases expect the token be^ta to match the
  // member written be^^ta, a prefix such as "alp" not to match, and only types w and id to reach a
  // list: "alpha" typed k gives 0.
  SetVariable(b.st, u"names", u"alpha\nbe^^ta\n");
  struct Case {
    Text token, type;
    bool word_exact;
    int32_t want;
  } cases[] = {
      {u"alpha", u"w", true, 1},  {u"be^ta", u"id", true, 1}, {u"ALPHA", u"w", true, 0},
      {u"ALPHA", u"w", false, 1}, {u"alpha", u"k", true, 0},  {u"alp", u"w", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.token + u"." + c.type));
    // Members are compared case-sensitively only while word_case_sensitive is set: "ALPHA" gives
    // 0, then 1 once it is cleared.
    b.st.schema.edit_options().word_case_sensitive = c.word_exact;
    set_token(b.st, c.token, c.type);
    EXPECT_EQ(recognize_statement(b.st), c.want);
    EXPECT_EQ(reference::recognize(b.st), c.want);
  }
}

TEST(RecognitionTest, EvaluatedPatternsFollowTheirVariables) {
  Bench b;
  // This pattern is evaluated each time it is tried. While kw is "stop", the token "go" falls
  // through to the catch-all statement 2.
  b.statement({u"-"}, u"\\$kw ", u"w", u"u", false);
  b.statement({u"-"}, u"", u"w");
  set_token(b.st, u"go", u"w");
  SetVariable(b.st, u"kw", u"stop");
  EXPECT_EQ(recognize_statement(b.st), 2);
  SetVariable(b.st, u"kw", u"go");
  EXPECT_EQ(recognize_statement(b.st), 1);
  SetVariable(b.st, u"kw", u"");  // evaluates to empty: matches every word
  set_token(b.st, u"other", u"w");
  EXPECT_EQ(recognize_statement(b.st), 1);
}

TEST(RecognitionTest, ActionsAreQueuedFirstOnTop) {
  Bench b;
  // Three actions: ":first", "=-", and an event with empty text and type s, which takes the token
  // to become "+x.s".
  b.statement({u"-"}, u"x", u"w", u"u", true, {record(u":", u"first"), record(u"=", u"-"), record(u"+", u"", u"s")});
  set_token(b.st, u"x", u"w");
  append_event(b.st, u"older", u"w");
  proc_Instruction(b.st);
  EXPECT_EQ(queue_top_down(b.st), (std::vector<Text>{u":first.", u"=-.", u"+x.s", u"+older.w"}));
  // max_queue counts the older event as well as the three queued actions, giving 4.
  EXPECT_EQ(b.st.conv.counters.max_queue, 4);
  EXPECT_EQ(b.st.conv.counters.dialog_number, 1);
}

TEST(RecognitionTest, EventRecordsAreAdjusted) {
  Bench b;
  SetVariable(b.st, u"v", u"value");
  // From the top down: the empty s event takes the token; type d becomes the token's type w; "\$v
  // " is evaluated to "value"; the empty event with qualifier P stays empty ("+.w"); the "*"
  // record is left as written.
  b.statement({u"-"}, u"x", u"w", u"u", true,
              {record(u"+", u"", u"s"), record(u"+", u"", u"d"), record(u"+", u"\\$v ", u"w", u"V"),
               record(u"+", u"", u"w", u"P"), record(u"*", u"", u"s")});
  b.st.conv.token.token = u"x";
  b.st.conv.token.type = u"w";
  proc_Instruction(b.st);
  EXPECT_EQ(queue_top_down(b.st), (std::vector<Text>{u"+x.s", u"+x.w", u"+value.w", u"+.w", u"*.s"}));
  EXPECT_EQ(b.st.conv.queue.slots[3].qual1, u"P");
}

TEST(RecognitionTest, ExcActionRaisesAnExceptionEvent) {
  Bench b;
  b.statement({u"-"}, u"x", u"w", u"u", true,
              {record(u":", u"before"), record(u"+", u"bad thing", u"exc"), record(u":", u"after")});
  set_token(b.st, u"x", u"w");
  append_event(b.st, u"older", u"w");
  proc_Instruction(b.st);
  // Only "before" and the exception event remain, with the exception at the bottom, so neither the
  // older event nor the "after" action survives. The text is still not terminated.
  ASSERT_EQ(b.st.conv.queue.count, 2);
  EXPECT_EQ(b.st.conv.queue.slots[2].part1, u"before");
  EXPECT_EQ(b.st.conv.queue.slots[1].part2, u"exc");
  EXPECT_EQ(b.st.conv.queue.slots[1].part1.rfind(u"E x c e p t i o n :   bad thing\r\n", 0), 0u);
  EXPECT_FALSE(b.st.host.control.text_terminated);
}

TEST(RecognitionTest, UnrecognisedTokensAndEvents) {
  struct Case {
    Text type;
    bool debug;
    Text console;  // expected console text ("" = none)
    bool terminated;
    bool exc_queued;
  } cases[] = {
      {u"bof", true, u"\r\nBeginning-Of-Folder was not recongized\r\n", false, false},
      {u"eof", true, u"\r\nEnd-Of-Folder was not recongized\r\n", false, false},
      {u"bot", true, u"\r\nBeginning-Of-Text was not recongized\r\n", false, false},
      {u"bop", true, u"\r\nBeginning-Of-Project was not recongized.\r\n", false, false},
      {u"eop", false, u"", true, false},
      {u"eop", true, u"\r\nEnd-Of-Project event was not recongized.\r\n", true, false},
      {u"eot", true, u"\r\nEnd-Of-Text event was not recognized in Dialog.\r\n", false, false},
      {u"bot", false, u"", false, false},
      {u"exc", false, u"\r\nthe report\r\n", true, false},
      {u"w", false, u"", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.type) + (c.debug ? " debug" : ""));
    Bench b;
    // Statement 1 sits in nest x only, so no token here is recognised.
    b.statement({u"x"}, u"", u"a");  // another nest only
    set_token(b.st, u"the report", c.type);
    proc_Instruction(b.st);
    Text console = b.console->all;
    // Debug cases run a second time with debug on, after clearing the console, the termination
    // flag and the queue. The later checks then apply to that second run.
    if (c.debug) {
      b.console->all.clear();
      b.st.host.control.debug = true;
      b.st.host.control.text_terminated = false;
      clear_queue(b.st);
      proc_Instruction(b.st);
      EXPECT_NE(b.console->all.find(c.console), Text::npos);
    } else {
      EXPECT_EQ(console, c.console);
    }
    // Among the non-debug cases only eop and exc end the text; exc also echoes its report to the
    // console.
    EXPECT_EQ(b.st.host.control.text_terminated.load(), c.terminated);
    EXPECT_EQ(b.st.conv.queue.count, c.exc_queued ? 1 : 0);
    if (c.exc_queued) {
      EXPECT_EQ(b.st.conv.queue.slots[1].part2, u"exc");
      // An unrecognised ordinary token becomes an exception event carrying "UNRECOGNIZED EVENT".
      EXPECT_EQ(b.st.conv.queue.slots[1].part1.rfind(u"E x c e p t i o n :   UNRECOGNIZED EVENT\r\n", 0), 0u);
    }
  }
}

TEST(RecognitionTest, QueueOverflowWhileQueuingEndsTheRun) {
  Bench b;
  // With one free slot, the first action fits and the second overflows. proc_Instruction does not
  // let the error escape: it prints it and stops both the text and the projects.
  b.statement({u"-"}, u"x", u"w", u"u", true, {record(u":", u"a"), record(u":", u"b")});
  for (int i = 0; i < kMaxQueue - 1; ++i) append_event(b.st, u"y", u"w");
  set_token(b.st, u"x", u"w");
  proc_Instruction(b.st);
  EXPECT_TRUE(b.st.host.control.text_terminated);
  EXPECT_TRUE(b.st.host.control.projects_stopped);
  EXPECT_NE(b.console->all.find(u"2064 No space in global queue."), Text::npos);
}

TEST(RecognitionTest, TracesWithDebug) {
  Bench b;
  // Type "a" with empty text catches "tok.w" as an ANY event, which the debug trace reports as
  // "#1".
  b.statement({u"-"}, u"", u"a", u"u", true, {record(u":", u"act")});
  b.st.host.control.debug = true;
  set_token(b.st, u"tok", u"w");
  proc_Instruction(b.st);
  const Text& all = b.console->all;
  for (const char16_t* want :
       {u"TOKEN:tok", u"TYPE :w", u"r e c o g n i z e d   a s  ANY event as #1", u"  TO QUEUE: "}) {
    EXPECT_NE(all.find(want), Text::npos) << to_utf8(want);
  }
}

TEST(RecognitionTest, TerminatedTextIsNotRecognised) {
  Bench b;
  b.statement({u"-"}, u"", u"a", u"u", true, {record(u":", u"act")});
  // A terminated text makes proc_Instruction return before recognising, so nothing is queued and
  // dialog_number stays 0.
  b.st.host.control.text_terminated = true;
  set_token(b.st, u"tok", u"w");
  proc_Instruction(b.st);
  EXPECT_EQ(b.st.conv.queue.count, 0);
  EXPECT_EQ(b.st.conv.counters.dialog_number, 0);
}

// ---------------------------------------------------------------------------
// Schemas compiled from text.

struct Compiled {
  // owned is declared before st, so the reference binds to an already-built state.
  std::unique_ptr<EngineState> owned = std::make_unique<EngineState>();
  EngineState& st = *owned;
  std::shared_ptr<FakeConsole> console = std::make_shared<FakeConsole>();

  explicit Compiled(const Text& schema) {
    InitEngineState(st);
    st.host.output.desktop_mode = true;
    st.host.output.console = console;
    st.conv.current_text = schema;
    st.conv.position = 1;
    // Compiling may end the schema's text, so the flag is cleared again afterwards; otherwise
    // proc_Instruction in later runs would return early, as the terminated-text test shows.
    st.host.control.text_terminated = false;
    proc_Schema(st);
    st.host.control.text_terminated = false;
  }
  // Tokens of `text` as "token.type", with the statement that recognises each.
  std::vector<Text> run(const Text& text) {
    st.conv.current_text = text;
    st.conv.position = 1;
    st.conv.token = TokenRecord{};
    std::vector<Text> out;
    // The cap of 50 tokens bounds a run that never reaches eot.
    for (int i = 0; i < 50; ++i) {
      FindToken(st, Text(), false);
      // The compiled schema starts with two bootstrap statements, so 2 is subtracted. An
      // unrecognised token (0) therefore prints as -2.
      out.push_back(st.conv.token.token + u"." + st.conv.token.type + u"#" + num(recognize_statement(st) - 2));
      if (st.conv.token.type == u"eot") break;
    }
    return out;
  }
};

TEST(CompiledSchemaTest, SeparatorOrderAndRecognitionFromSchemaText) {
  struct Case {
    Text schema;
    Text text;
    std::vector<Text> want;  // token.type#statement (counted after the bootstrap's two)
  } cases[] = {
      {u"-a\n  =\n  ==\n  .w\n  .eot\n", u"a==b", {u"a.w#3", u"=.s#1", u"=.s#1", u"b.w#3", u".eot#4"}},
      {u"-a\n  ==\n  =\n  .w\n  .eot\n", u"a==b", {u"a.w#3", u"==.s#1", u"b.w#3", u".eot#4"}},
      {u"-a\n  begin.k\n  Begin.w\n  .w\n", u"begin Begin x", {u"begin.k#1", u"Begin.w#2", u"x.w#3", u".eot#-2"}},
  };
  // Separator order decides, not length. With "=" before "==", "a==b" yields "=" twice; with "=="
  // first it yields one "==". "begin" goes to the keyword statement and "Begin" to the word
  // statement.
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.schema));
    Compiled e(c.schema);
    ASSERT_FALSE(e.st.host.control.projects_stopped.load()) << to_utf8(e.console->all);
    EXPECT_EQ(e.run(c.text), c.want);
  }
}

TEST(CompiledSchemaTest, LocalSeparatorFollowsTheNest) {
  // Separator ";" is local to state x, so outside x "a;b" is one word matched by statement 2.
  Compiled e(u"x\n  ;.s.l\n-a\n  .w\n");
  ASSERT_FALSE(e.st.host.control.projects_stopped.load()) << to_utf8(e.console->all);
  EXPECT_EQ(e.run(u"a;b")[0], u"a;b.w#2");
  const int32_t x = FindState(e.st, u"x");
  ASSERT_GT(x, 0);
  // The slot above the top is written before depth is raised, which makes x the new top of the
  // nest.
  e.st.conv.nest.slots[e.st.conv.nest.depth + 1] = x;
  e.st.conv.nest.depth += 1;
  EXPECT_EQ(e.run(u"a;b"), (std::vector<Text>{u"a.w#2", u";.s#1", u"b.w#2", u".eot#-2"}));
}

TEST(CompiledSchemaTest, QuotedPatternWithAVariableIsEvaluatedWhenUsed) {
  Compiled e(u"-a\n  \"$kw\".w  :hit\n  .w  :other\n");
  ASSERT_FALSE(e.st.host.control.projects_stopped.load()) << to_utf8(e.console->all);
  // Two bootstrap statements plus two schema lines make four; statement 3 is the quoted pattern,
  // stored unevaluated in the same form as the hand-built test.
  ASSERT_EQ(e.st.schema.tables().event_count, 4);
  EXPECT_FALSE(e.st.schema.tables().events[3].value_flag);
  EXPECT_EQ(e.st.schema.tables().events[3].pattern_text, u"\\$kw ");
  SetVariable(e.st, u"kw", u"go");
  EXPECT_EQ(e.run(u"go stop"), (std::vector<Text>{u"go.w#1", u"stop.w#2", u".eot#-2"}));
  SetVariable(e.st, u"kw", u"stop");
  EXPECT_EQ(e.run(u"go stop"), (std::vector<Text>{u"go.w#2", u"stop.w#1", u".eot#-2"}));
  e.st.conv.token.token = u"stop";
  e.st.conv.token.type = u"w";
  // With kw set to "stop", the token "stop" is recognised by the quoted statement, so its ":hit"
  // action ends up on top of the queue.
  proc_Instruction(e.st);
  ASSERT_GE(e.st.conv.queue.count, 1);
  EXPECT_EQ(e.st.conv.queue.slots[e.st.conv.queue.count].part1, u"hit");
}

}  // namespace
}  // namespace morvane

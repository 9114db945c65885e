// Statements run without the queue must convert exactly as through it: the
// same result, streams, console, nest, variables, statistics and queue. The
// reference loop below always queues (proc_Instruction, then proc_Queue).
#include "engine/runtime/direct_actions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "engine/model/cluster.h"
#include "engine/program/program.h"
#include "engine/program/variables.h"
#include "engine/runtime/dialog.h"
#include "engine/runtime/queue_processor.h"
#include "engine/runtime/recognition.h"
#include "tests/support/reference_runtime.h"
#include "engine/runtime/tokenizer.h"
#include "engine/model/schema_tables.h"

namespace morvane {
namespace {

using reference::Bench;

// The dialog as it was before statements could run directly: every action is
// pushed and popped.
void queued_dialog_steps(EngineState& st) {
  const Text no_terminator;
  for (;;) {
    if (st.conv.queue.count > 0) proc_Queue(st);
    FindToken(st, no_terminator, false);
    proc_Instruction(st);
    if (!pass_gate(st)) break;
  }
}

ActionRecord action(const Text& code, const Text& p1 = Text(), const Text& q1 = u"p") {
  return reference::record(u":", p1, code, q1);
}

ActionRecord program(const Text& operation, const Text& operand) {
  ActionRecord r = action(u"p");
  r.part3 = operation;
  r.part4 = operand;
  return r;
}

ActionRecord nest_move(Bench& b, const Text& state, int32_t shift, bool absolute = false) {
  ActionRecord r = reference::record(absolute ? u"A" : u"=", state);
  r.state_index = b.state(state);
  r.state_shift = shift;
  return r;
}

using Gen = reference::Random;

ActionRecord random_action(Gen& g, Bench& b) {
  switch (g.pick(16)) {
    case 0:
    case 1:
    case 2: return action(u"&");  // the token
    case 3:
    case 4: return action(u"&", g.one(std::vector<Text>{u"<", u"x", u""}), u"P");
    case 5: return action(u"n");
    case 6: return nest_move(b, g.one(std::vector<Text>{u"A", u"B"}), g.pick(3) - 1);
    case 7: return nest_move(b, u"B", 1 + g.pick(3), true);
    case 8: return nest_move(b, u"A", 2000000);  // over the ceiling
    case 9: return program(u"+n", u"1");
    case 10: return program(u"&v", Text());  // appends the token
    case 11: return action(u"i");            // a pending prefix
    case 12: {
      ActionRecord r = action(g.chance(50) ? u"+" : u"-");  // open or close a stream
      r.part3 = u"out";
      return r;
    }
    case 13: return action(g.one(std::vector<Text>{u"0", u"1"}));  // drop the queue
    case 14: return reference::record(u"+", u"ev", u"ev");         // an event
    default: return action(u"&", u"\\$n", u"V");                   // evaluated operand
  }
}

void build(Gen& g, Bench& b) {
  reference::random_options(g, b.st.schema.edit_options());
  const std::vector<Text> patterns = {u";", u"=", u"ab", u"", u"ev", u"x", u"AB", u"1"};
  const std::vector<Text> types = {u"s", u"s", u"w", u"w", u"a", u"k", u"id", u"n", u"str"};
  const std::vector<Text> states = {u"-", u"-r", u"A", u"B"};
  const int statements = 1 + g.pick(12);
  for (int i = 0; i < statements; ++i) {
    std::vector<Text> nest;
    for (int j = g.pick(2); j >= 0; --j) nest.push_back(g.one(states));
    std::vector<ActionRecord> actions;
    for (int k = g.pick(5); k > 0; --k) actions.push_back(random_action(g, b));
    Text type = g.one(types);
    // Only type "a" recognises the event's type: its statements raise none,
    // so an event never raises itself for ever.
    if (type == u"a")
      for (ActionRecord& r : actions)
        if (r.op == u"+") r = action(u"&");
    Text pattern = g.one(patterns);
    if (type == u"s" && pattern.empty()) pattern = u";";
    b.statement(nest, pattern, type, u"u", true, actions);
  }
  Text text;
  const std::vector<Text> pieces = {u"ab", u" ", u";", u"=", u"x", u"\r\n", u"cd", u"ev", u"AB", u"12", u"\"q\""};
  for (int k = g.pick(30); k > 0; --k) text += g.one(pieces);
  b.text(text);
}

struct Outcome {
  Text result, console, out, v, n, nest, queue;
  int32_t max_queue, dialogs, max_nest, position;
};

Outcome outcome(Bench& b) {
  EngineState& st = b.st;
  Outcome o;
  o.result = st.conv.spill.whole(st.conv.result);
  o.console = b.console->all;
  o.out = GetVariable(st, u"out");
  o.v = GetVariable(st, u"v");
  o.n = GetVariable(st, u"n");
  for (int32_t level = 1; level <= st.conv.nest.depth; ++level) o.nest += num(st.conv.nest.at(level)) + u" ";
  for (int32_t k = 1; k <= st.conv.queue.count; ++k)
    o.queue += st.conv.queue.slots[static_cast<size_t>(k)].part2 + u" ";
  o.max_queue = st.conv.counters.max_queue;
  o.dialogs = st.conv.counters.dialog_number;
  o.max_nest = st.conv.counters.max_nest;
  o.position = st.conv.position;
  return o;
}

void expect_same(const Outcome& got, const Outcome& want, uint32_t seed) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  EXPECT_EQ(to_utf8(got.result), to_utf8(want.result));
  EXPECT_EQ(to_utf8(got.console), to_utf8(want.console));
  EXPECT_EQ(to_utf8(got.out), to_utf8(want.out));
  EXPECT_EQ(to_utf8(got.v), to_utf8(want.v));
  EXPECT_EQ(to_utf8(got.n), to_utf8(want.n));
  EXPECT_EQ(to_utf8(got.nest), to_utf8(want.nest));
  EXPECT_EQ(to_utf8(got.queue), to_utf8(want.queue));
  EXPECT_EQ(got.max_queue, want.max_queue);
  EXPECT_EQ(got.dialogs, want.dialogs);
  EXPECT_EQ(got.max_nest, want.max_nest);
  EXPECT_EQ(got.position, want.position);
}

TEST(DirectActionsTest, DialogAgreesWithTheQueueOnGeneratedSchemas) {
  int cases = 200;
  if (const char* env = std::getenv("MORVANE_AGREEMENT_CASES")) cases = std::atoi(env);
  int direct_statements = 0;
  for (int seed = 1; seed <= cases; ++seed) {
    Gen g1(static_cast<uint32_t>(seed)), g2(static_cast<uint32_t>(seed));
    Bench direct, queued;
    build(g1, direct);
    build(g2, queued);
    dialog_steps(direct.st);
    queued_dialog_steps(queued.st);
    expect_same(outcome(direct), outcome(queued), static_cast<uint32_t>(seed));
    if (HasFailure()) return;
    for (int32_t i = 1; i <= direct.st.schema.tables().event_count; ++i)
      if (direct.st.schema.indexes.cache && runs_directly(direct.st, i)) ++direct_statements;
  }
  // The generated schemas exercise the direct path, not only the queue.
  EXPECT_GT(direct_statements, cases / 2);
}

// A result written out in pieces while the text converts (a piece of one to
// a few units) ends as the result built whole, handed over in pieces or read
// back; reading "out" or streaming into it mid-run takes it back whole.
TEST(DirectActionsTest, AResultWrittenOutInPiecesAgreesWithTheWholeResult) {
  int cases = 200;
  if (const char* env = std::getenv("MORVANE_AGREEMENT_CASES")) cases = std::atoi(env);
  int written_out = 0;
  for (int seed = 1; seed <= cases; ++seed) {
    Gen g1(static_cast<uint32_t>(seed)), g2(static_cast<uint32_t>(seed));
    Bench pieces, whole;
    build(g1, pieces);
    build(g2, whole);
    // Longer texts, so that most results outgrow the room a short text has anyway.
    for (Bench* b : {&pieces, &whole}) {
      const Text t = b->st.conv.current_text;
      b->text(t + t + t + t + t + t);
    }
    ResultSpill& spill = pieces.st.conv.spill;
    spill.spill_from = 0;
    spill.piece = 1 + static_cast<size_t>(seed % 5);
    ASSERT_TRUE(spill.begin(pieces.st.conv.result, pieces.st.conv.current_text.size()));
    dialog_steps(pieces.st);
    dialog_steps(whole.st);
    if (spill.spilled() > 0) ++written_out;
    Text handed_over;
    ASSERT_TRUE(spill.for_each_piece(pieces.st.conv.result, [&](TextView v) {
      handed_over.append(v);
      return true;
    }));
    EXPECT_EQ(to_utf8(handed_over), to_utf8(whole.st.conv.result)) << "seed " << seed;
    expect_same(outcome(pieces), outcome(whole), static_cast<uint32_t>(seed));
    if (HasFailure()) return;
  }
  EXPECT_GE(written_out, cases / 40);
}

TEST(DirectActionsTest, WhichStatementsRunDirectly) {
  struct Case {
    const char* name;
    std::vector<ActionRecord> actions;
    bool direct;
  };
  Bench b;
  const std::vector<Case> cases = {
      {"no action", {}, true},
      {"emits and a nest move", {action(u"&"), action(u"&", u"x", u"P"), nest_move(b, u"A", 1), action(u"n")}, true},
      {"a program statement last", {action(u"&"), program(u"+n", u"1")}, true},
      {"a program statement first", {program(u"+n", u"1"), action(u"&")}, false},
      {"an event", {reference::record(u"+", u"ev", u"ev")}, false},
      {"a late event", {reference::record(u"*", u"", u"+")}, false},
      {"an evaluated emit before another", {action(u"&", u"\\$n", u"V"), action(u"&")}, false},
      {"dropping the queue last", {action(u"&"), action(u"0")}, true},
  };
  for (const Case& c : cases) b.statement({u"-"}, u"", u"a", u"u", true, c.actions);
  b.text(u"ab");
  FindToken(b.st, Text(), false);
  ASSERT_NE(recognize_statement(b.st), 0);
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].name);
    EXPECT_EQ(runs_directly(b.st, static_cast<int32_t>(k) + 1), cases[k].direct);
  }
}

TEST(DirectActionsTest, AnAlphabetChangeMidRunRunsRecordsAsTheQueueWould) {
  // After the action character changes, the compiled ":" records are no
  // longer actions: through the queue they raise "Unknown convert-time
  // action", and a direct run must not emit them from an old plan.
  Text results[2], consoles[2];
  for (int use_direct = 0; use_direct < 2; ++use_direct) {
    Bench b;
    b.statement({u"-"}, u"a", u"w", u"u", true, {action(u"&")});
    b.statement({u"-"}, u"x", u"w", u"u", true, {program(u"SALPH_Action", u"!")});
    b.st.schema.edit_options().native_separators = true;
    b.text(u"a x a");
    if (use_direct)
      dialog_steps(b.st);
    else
      queued_dialog_steps(b.st);
    results[use_direct] = b.st.conv.result;
    consoles[use_direct] = b.console->all;
  }
  EXPECT_EQ(to_utf8(results[1]), to_utf8(results[0]));
  EXPECT_EQ(to_utf8(consoles[1]), to_utf8(consoles[0]));
  EXPECT_EQ(to_utf8(results[1]), "a");
  EXPECT_NE(consoles[1].find(u"Unknown convert-time action"), Text::npos) << to_utf8(consoles[1]);
}

TEST(DirectActionsTest, ActionsAppendedToAStatementAreSeenByItsPlan) {
  // A program block compiled later joins the newest statement: the statement
  // stops being one that only emits.
  Bench b;
  const int32_t i = b.statement({u"-"}, u"", u"a", u"u", true, {action(u"&")});
  b.text(u"ab");
  FindToken(b.st, Text(), false);
  ASSERT_EQ(recognize_statement(b.st), i);
  ASSERT_TRUE(runs_directly(b.st, i));
  Cluster c;
  c.parts[1] = u"";
  c.parts[2] = u"p";
  c.parts[3] = u"=v";
  c.parts[4] = u"x";
  c.kinds[4] = u"P";  // a final text, not a variable name
  AppendActionRecord(b.st, u":", c, 4, 0);
  b.st.conv.position = 1;
  dialog_steps(b.st);
  EXPECT_EQ(to_utf8(b.st.conv.result), "ab");
  EXPECT_EQ(to_utf8(GetVariable(b.st, u"v")), "x");
}

TEST(DirectActionsTest, AnErrorReportShowsTheActionsStillWaiting) {
  // The second action fails; the report lists the third, still on the queue.
  Text consoles[2];
  for (int use_direct = 0; use_direct < 2; ++use_direct) {
    Bench b;
    ActionRecord over = nest_move(b, u"A", 2000000);
    b.statement({u"-"}, u"a", u"w", u"u", true, {action(u"&"), over, action(u"&", u"WAITING", u"P")});
    b.st.schema.edit_options().native_separators = true;
    b.text(u"a b");
    if (use_direct)
      dialog_steps(b.st);
    else
      queued_dialog_steps(b.st);
    const Text& console = b.console->all;
    const size_t error = console.find(u"Nest is greater than 1000000.");
    ASSERT_NE(error, Text::npos);
    EXPECT_NE(console.find(u"WAITING", error), Text::npos) << to_utf8(console);
    consoles[use_direct] = console;
  }
  EXPECT_EQ(to_utf8(consoles[1]), to_utf8(consoles[0]));
}

TEST(DirectActionsTest, ACounterFollowsItsVariableWhenTheVariablesAreBuiltAfresh) {
  // A counter runs on the slot its variable had. Built afresh, the variables
  // are numbered anew: here another variable takes that slot first.
  Bench b;
  b.statement({u"-"}, u"", u"w", u"u", true, {program(u"+n", u"1")});
  b.st.schema.edit_options().native_separators = true;
  b.text(u"a b c");
  dialog_steps(b.st);
  ASSERT_EQ(to_utf8(GetVariable(b.st, u"n")), "3");
  InitVariables(b.st);
  SetVariable(b.st, u"m", u"5");
  ASSERT_TRUE(proc_Program(b.st, u"+m", u"1", u"p"));  // m is known to hold a number
  SetVariable(b.st, u"n", u"0");
  b.text(u"a b");
  b.st.host.control.text_terminated = false;
  dialog_steps(b.st);
  EXPECT_EQ(to_utf8(GetVariable(b.st, u"n")), "2");
  EXPECT_EQ(to_utf8(GetVariable(b.st, u"m")), "6");
}

}  // namespace
}  // namespace morvane

// Tests of the queue processor: nest records, pop modes, depth-first order and
// the errors it reports. Tables are built directly in an EngineState.
#include "engine/runtime/queue_processor.h"

#include <gtest/gtest.h>

#include "engine/base/errors.h"
#include "engine/model/engine_state.h"
#include "tests/support/fake_console.h"

namespace morvane {
namespace {

// Output is routed to the FakeConsole so that tests can search the printed reports, and the nest
// starts at depth 1 with the root state in slot 1.
struct QueueFixture {
  EngineState st;
  std::shared_ptr<FakeConsole> console = std::make_shared<FakeConsole>();
  QueueFixture() {
    st.host.output.desktop_mode = true;
    st.host.output.console = console;
    st.schema.edit_options().output_text_to_console = false;
    st.conv.nest.depth = 1;
    st.conv.nest.slots[1] = kStateRoot;
  }
  void push(const ActionRecord& r) {
    auto& q = st.conv.queue;
    // Queue slots are 1-based, so the vector needs count+2 entries before slot count+1 is written;
    // for example, an empty queue grows to size 2 and the record lands in slots[1].
    if (q.slots.size() < static_cast<size_t>(q.count) + 2) q.slots.resize(q.count + 2);
    q.slots[++q.count] = r;
  }
};

ActionRecord nest_record(const Text& op, int32_t state, int32_t shift) {
  ActionRecord r;
  r.op = op;
  r.part1 = u"x";
  r.state_index = state;
  r.state_shift = shift;
  return r;
}

// ":" is the action mark of the default alphabet; the tests read the emitted text back from
// st.conv.result.
ActionRecord emit(const Text& text) {
  ActionRecord r;
  r.op = u":";
  r.part1 = text;
  r.qual1 = u"P";
  r.part2 = u"&";
  return r;
}

TEST(QueueProcessorTest, NestRecords) {
  struct Case {
    const char* name;
    int32_t depth_before;
    Text op;
    int32_t state;
    int32_t shift;
    int32_t depth_after;
    std::vector<int32_t> slots_after;  // slots 1..4 afterwards
  };
  // In the "relative down" case, depth 2 plus a shift of -5 gives -3, which is clamped to 1, so
  // slot 1 takes state 9. A kStateAny state changes only the depth, never a slot.
  const Case cases[] = {
      {"absolute up keeps the skipped slot", 1, u"A", 9, 3, 3, {3, 8, 9, 0}},
      {"relative down never below 1", 2, u"=", 9, -5, 1, {9, 8, 77, 0}},
      {"relative replace at current level", 2, u"=", 9, 0, 2, {3, 9, 77, 0}},
      {"relative up reuses an old slot", 1, u"=", kStateAny, 1, 2, {3, 8, 77, 0}},
      {"placeholder state only moves", 2, u"A", kStateAny, 4, 4, {3, 8, 77, 0}},
      {"absolute zero becomes 1", 2, u"A", 9, 0, 1, {9, 8, 77, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QueueFixture f;
    f.st.conv.nest.slots[1] = kStateRoot;
    f.st.conv.nest.slots[2] = 8;
    f.st.conv.nest.slots[3] = 77;
    f.st.conv.nest.depth = c.depth_before;
    f.push(nest_record(c.op, c.state, c.shift));
    proc_Queue(f.st);
    EXPECT_EQ(f.st.conv.nest.depth, c.depth_after);
    for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(f.st.conv.nest.at(k), c.slots_after[k - 1]) << "slot " << k;
    EXPECT_EQ(f.st.conv.queue.count, 0);
    EXPECT_GE(f.st.conv.counters.max_nest, c.depth_after);
  }
}

// Growth sets the capacity to exactly the new depth, and the resize keeps the existing slots, so
// slot 1 still holds the root.
TEST(QueueProcessorTest, NestGrowsBeyondItsCapacity) {
  QueueFixture f;
  f.push(nest_record(u"A", 9, 1500));
  proc_Queue(f.st);
  EXPECT_EQ(f.st.conv.nest.depth, 1500);
  EXPECT_EQ(f.st.conv.nest.capacity, 1500);
  EXPECT_EQ(f.st.conv.nest.at(1500), 9);
  EXPECT_EQ(f.st.conv.nest.at(1), kStateRoot);
  EXPECT_EQ(f.st.conv.counters.max_nest, 1500);
}

TEST(QueueProcessorTest, NestErrors) {
  struct Case {
    const char* name;
    ActionRecord record;
    const char16_t* message;
  };
  // From depth 1, a relative shift of kNestCeiling reaches kNestCeiling+1. The ceiling is checked
  // before the state index, and both checks come before the depth is written.
  const Case cases[] = {
      {"ceiling", nest_record(u"=", 9, kNestCeiling), u"Nest is greater than 1000000."},
      {"absolute ceiling", nest_record(u"A", 9, kNestCeiling + 1), u"Nest is greater than 1000000."},
      {"unindexed", nest_record(u"=", 0, 1), u"Bug in Tolvo: Unindexed State."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QueueFixture f;
    try {
      // apply_nest_record is called directly so that the EngineError reaches the test instead of
      // queue_guarded.
      apply_nest_record(f.st, c.record);
      ADD_FAILURE() << "no error";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.number(), kEngineError);
      EXPECT_EQ(e.description(), c.message);
    }
    EXPECT_EQ(f.st.conv.nest.depth, 1);  // the nest is left as it was
  }
}

// The nest record is pushed last, so it is on top and runs first. queue_guarded reports the error,
// which terminates the text and stops projects, and returns false, so "after" never runs.
TEST(QueueProcessorTest, CeilingStopsTheRun) {
  QueueFixture f;
  f.push(emit(u"after"));
  f.push(nest_record(u"=", 9, kNestCeiling));  // depth 1000001
  proc_Queue(f.st);
  EXPECT_TRUE(f.st.host.control.text_terminated);
  EXPECT_TRUE(f.st.host.control.projects_stopped);
  EXPECT_NE(f.console->all.find(u"Nest is greater than 1000000."), Text::npos);
  EXPECT_EQ(f.st.conv.result, u"");  // nothing after the failing record ran
  EXPECT_EQ(f.st.conv.nest.depth, 1);
}

TEST(QueueProcessorTest, PopModes) {
  struct Case {
    const char* name;
    Text mode;
    Text result;
  };
  // The records are popped as top, below, bottom. Mode "1" runs the top and drops the record below
  // it, and mode "2" runs the record below and drops the top. The mode clears after one pop, so
  // "bottom" then runs plainly.
  const Case cases[] = {
      {"no mode pops one at a time", u"", u"topbelowbottom"},
      {"true runs the top and drops the one below", u"1", u"topbottom"},
      {"false runs the one below and drops the top", u"2", u"belowbottom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QueueFixture f;
    f.push(emit(u"bottom"));
    f.push(emit(u"below"));
    f.push(emit(u"top"));
    f.st.conv.queue.mode = c.mode;
    proc_Queue(f.st);
    EXPECT_EQ(f.st.conv.result, c.result);
    EXPECT_EQ(f.st.conv.queue.mode, u"");
    EXPECT_EQ(f.st.conv.queue.count, 0);
  }
}

// With mode "2", the selected slot is 0, so the record is null and nothing runs. The count becomes
// max(0, 1-2), which is 0.
TEST(QueueProcessorTest, ModeWithoutAlternativeRunsNothingAndKeepsCountAtZero) {
  QueueFixture f;
  f.push(emit(u"only"));
  f.st.conv.queue.mode = u"2";
  proc_Queue(f.st);
  EXPECT_EQ(f.st.conv.result, u"");
  EXPECT_EQ(f.st.conv.queue.count, 0);
}

TEST(QueueProcessorTest, UnknownOpStopsTheRun) {
  QueueFixture f;
  ActionRecord r;
  r.op = u"?";
  f.push(r);
  proc_Queue(f.st);
  EXPECT_NE(f.console->all.find(u"Unknown convert-time action `?`."), Text::npos);
  EXPECT_TRUE(f.st.host.control.projects_stopped);
}

// The record whose part2 is "end" stops the text, so the gate fails before "b" is popped.
TEST(QueueProcessorTest, StopsWhenTheTextIsTerminated) {
  QueueFixture f;
  f.push(emit(u"b"));
  ActionRecord end;
  end.op = u":";
  end.part2 = u"end";
  f.push(end);
  f.push(emit(u"a"));
  proc_Queue(f.st);
  EXPECT_EQ(f.st.conv.result, u"a");
  EXPECT_EQ(f.st.conv.queue.count, 1);  // the record after "end" stays queued
}

// "!" sits on top and emits "x" first; the ":" record below it is then rejected as unknown.
TEST(QueueProcessorTest, UsesTheAlphabetInForce) {
  QueueFixture f;
  f.st.schema.edit_alphabet().action_mark = u"!";
  ActionRecord r = emit(u"x");
  f.push(r);  // ":" is no longer the action character
  r.op = u"!";
  f.push(r);
  proc_Queue(f.st);
  EXPECT_EQ(f.st.conv.result, u"x");
  EXPECT_NE(f.console->all.find(u"Unknown convert-time action `:`."), Text::npos);
}

TEST(QueueProcessorTest, TraceShowsTheNestBeforeEachRecord) {
  QueueFixture f;
  f.st.host.control.debug = true;
  f.push(emit(u"x"));
  proc_Queue(f.st);
  EXPECT_NE(f.console->all.find(u"NEST= "), Text::npos);
  EXPECT_NE(f.console->all.find(u"  PROCESSING: "), Text::npos);
}

// reset_nest writes only slot 1, so slot 2 keeps 8, and clearing the queue also clears the pending
// mode.
TEST(QueueProcessorTest, ResetNest) {
  QueueFixture f;
  f.st.conv.nest.depth = 5;
  f.st.conv.nest.slots[1] = 9;
  f.st.conv.nest.slots[2] = 8;
  f.push(emit(u"x"));
  f.st.conv.queue.mode = u"1";
  reset_nest(f.st);
  EXPECT_EQ(f.st.conv.nest.depth, 1);
  EXPECT_EQ(f.st.conv.nest.at(1), kStateRoot);
  EXPECT_EQ(f.st.conv.nest.at(2), 8);
  EXPECT_EQ(f.st.conv.queue.count, 0);
  EXPECT_EQ(f.st.conv.queue.mode, u"");
}

}  // namespace
}  // namespace morvane

// Tests of the step gate, driven by a yield hook that plays the host.
#include <gtest/gtest.h>

#include <vector>

#include "engine/model/engine_state.h"
#include "engine/base/host_hooks.h"
#include "engine/model/output.h"
#include "morvane/qocomp.h"
#include "tests/support/fake_console.h"

namespace morvane {
namespace {

// Installs a yield hook for one test and removes it afterwards.
struct HookScope {
  explicit HookScope(std::function<void()> hook) { set_yield_hook(std::move(hook)); }
  ~HookScope() { set_yield_hook(nullptr); }
};

// Runs steps through the gate until it says stop; returns the steps done.
int run_loop(EngineState& st, int& steps, int limit = 1000) {
  while (steps < limit && step_gate(st)) ++steps;
  return steps;
}

TEST(StepGateTest, SuspendedRunDoesOneStepPerAllow) {
  qocomp engine;
  EngineState& st = thread_engine_state();
  engine.Suspend_State(true);
  int steps = 0;
  int yields = 0;
  std::vector<int> steps_at_allow;
  HookScope hook([&] {
    ++yields;
    if (yields % 3 != 0) return;  // the host allows a step on every third yield
    if (steps_at_allow.size() == 5) {
      engine.command_stop();
      return;
    }
    steps_at_allow.push_back(steps);
    engine.AllowToDoStep();
  });
  run_loop(st, steps);
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(steps_at_allow, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(st.host.control.text_terminated);
  EXPECT_TRUE(st.host.control.projects_stopped);
}

TEST(StepGateTest, BatchedConsoleOutputReachesTheHostBeforeItRuns) {
  qocomp engine;
  EngineState& st = thread_engine_state();
  auto console = std::make_shared<FakeConsole>(u"writes", true);
  st.host.output.desktop_mode = true;
  bind_console(st, console);
  int steps = 0;
  std::vector<std::u16string> seen;
  std::u16string written;
  HookScope hook([&] {
    if (written.empty()) return;  // a call before the first write proves nothing
    seen.push_back(console->all);
    engine.command_stop();
  });
  // A full batch goes out as soon as it is full, without a yield; what is
  // written after it waits.
  for (size_t i = 0; i < kConsoleBatch + 100; ++i) {
    write(st, u"s");
    written += u"s";
  }
  EXPECT_EQ(console->all.size(), kConsoleBatch);
  // Steps write on until the throttled yield calls the host; it must find
  // every write so far handed over, however many steps came before it.
  while (step_gate(st) && steps < 50000000) {
    write(st, u"s");
    written += u"s";
    ++steps;
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], written);
}

TEST(StepGateTest, AllowsDoNotAccumulate) {
  qocomp engine;
  EngineState& st = thread_engine_state();
  engine.Suspend_State(true);
  int steps = 0;
  int yields = 0;
  HookScope hook([&] {
    ++yields;
    if (yields == 1) {
      engine.AllowToDoStep();
      engine.AllowToDoStep();  // two allows before the gate looks: still one step
    } else if (yields == 50) {
      engine.command_stop();
    }
  });
  run_loop(st, steps);
  EXPECT_EQ(steps, 1);
}

TEST(StepGateTest, UnsuspendingLetsTheRunFinish) {
  qocomp engine;
  EngineState& st = thread_engine_state();
  engine.Suspend_State(true);
  int steps = 0;
  int yields = 0;
  HookScope hook([&] {
    if (++yields == 4) engine.Suspend_State(false);
  });
  run_loop(st, steps, 200);
  EXPECT_EQ(steps, 200);
  EXPECT_FALSE(engine.IsSuspended());
}

TEST(StepGateTest, StopEndsARunningLoopAtTheNextStep) {
  qocomp engine;
  EngineState& st = thread_engine_state();
  int steps = 0;
  // Not suspended: the gate yields only now and then; stop from inside a step.
  while (step_gate(st)) {
    if (++steps == 7) engine.command_stop();
    ASSERT_LT(steps, 1000);
  }
  EXPECT_EQ(steps, 7);
  EXPECT_FALSE(step_gate(st));
}

TEST(StepGateTest, TerminatedTextStopsBeforeYielding) {
  qocomp engine;
  EngineState& st = thread_engine_state();
  st.host.control.text_terminated = true;
  int yields = 0;
  HookScope hook([&] { ++yields; });
  engine.Suspend_State(true);
  EXPECT_FALSE(step_gate(st));
  EXPECT_EQ(yields, 0);
}

}  // namespace
}  // namespace morvane

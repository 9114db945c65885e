// The step gate and yielding to the host's message loop. Every long loop of
// the engine passes the gate before each step: a stopped text ends there, a
// suspended run waits there (yielding continuously) until the host allows one
// step, resumes or stops. Tested in step_gate_test.cpp.
#include <chrono>
#include <thread>

#include "engine/model/engine_state.h"
#include "engine/base/host_hooks.h"
#include "engine/model/output.h"

namespace morvane {

HostHooks& thread_host_hooks() {
  thread_local HostHooks hooks;
  return hooks;
}

void set_yield_hook(std::function<void()> hook) { thread_host_hooks().yield = std::move(hook); }
void set_message_box_hook(std::function<void(const std::u16string&)> hook) {
  thread_host_hooks().message_box = std::move(hook);
}

namespace {

using Clock = std::chrono::steady_clock;

// Calls the hook at most about once per 10 ms of work; the clock is read only
// on every eighth call, which keeps the cost per step small.
// A batching console gets what waits before the host runs, so that the host's
// own output follows it.
void throttled_yield(EngineState& st, HostHooks& hooks) {
  if (!hooks.yield) return;
  if ((++hooks.yield_calls & 7u) != 1u) return;
  auto now = Clock::now();
  if (now - hooks.last_yield < std::chrono::milliseconds(10)) return;
  hooks.last_yield = now;
  flush_console(st);
  auto hook = hooks.yield;  // a copy: the host may replace its hook while it runs
  hook();
}

// One unthrottled yield while suspended; sleeps briefly without a hook.
void suspended_yield(EngineState& st, HostHooks& hooks) {
  flush_console(st);
  auto hook = hooks.yield;  // a copy, as above
  if (hook)
    hook();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

// The state's own pointer to its thread's hooks saves a thread-local lookup per step.
static HostHooks& hooks_of(EngineState& st) { return st.host.hooks ? *st.host.hooks : thread_host_hooks(); }

void yield_to_host(EngineState& st) {
  ++st.host.control.host_turns;
  throttled_yield(st, hooks_of(st));
}

bool step_gate(EngineState& st) {
  auto& c = st.host.control;
  ++c.host_turns;
  if (c.text_terminated.load(std::memory_order_relaxed)) return false;
  HostHooks& hooks = hooks_of(st);
  if (c.suspend.load(std::memory_order_relaxed)) {
    suspended_yield(st, hooks);
    if (!c.step_allowed) {
      while (!c.step_allowed && c.suspend && !c.text_terminated) suspended_yield(st, hooks);
    }
    c.step_allowed = false;
  } else {
    throttled_yield(st, hooks);
  }
  return !c.text_terminated.load(std::memory_order_relaxed);
}

}  // namespace morvane

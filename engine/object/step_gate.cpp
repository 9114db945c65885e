// The step gate and yielding to the host's message loop.
// Tested in step_gate_test.cpp.
#include <chrono>
#include <thread>

#include "engine/object/engine_state.h"
#include "engine/object/host_hooks.h"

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

// Calls the hook at most about once per 10 ms of work.
void throttled_yield() {
  thread_local Clock::time_point last{};
  thread_local unsigned calls = 0;
  auto& hook = thread_host_hooks().yield;
  if (!hook) return;
  if ((++calls & 63u) != 0 && calls != 1) return;  // look at the clock only now and then
  auto now = Clock::now();
  if (now - last < std::chrono::milliseconds(10)) return;
  last = now;
  hook();
}

// One unthrottled yield while suspended; sleeps briefly without a hook.
void suspended_yield() {
  auto& hook = thread_host_hooks().yield;
  if (hook) hook();
  else std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

void yield_to_host(EngineState&) { throttled_yield(); }

bool step_gate(EngineState& st) {
  auto& c = st.control;
  if (c.text_terminated) return false;
  if (c.suspend) {
    suspended_yield();
    if (!c.step_allowed) {
      while (!c.step_allowed && c.suspend && !c.text_terminated) suspended_yield();
    }
    c.step_allowed = false;
  } else {
    throttled_yield();
  }
  return !c.text_terminated;
}

}  // namespace morvane

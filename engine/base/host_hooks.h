// Internal header of the morvane engine.
// The host's hooks of the calling thread: yield and message box.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace morvane {

struct HostHooks {
  std::function<void()> yield;
  std::function<void(const std::u16string&)> message_box;
  // Throttling of the working yield (about once per 10 ms).
  std::chrono::steady_clock::time_point last_yield{};
  unsigned yield_calls = 0;
};

/// The calling thread's hooks; they survive re-initialisation of the engine state.
HostHooks& thread_host_hooks();

}  // namespace morvane

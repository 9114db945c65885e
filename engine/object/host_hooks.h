// Internal header of the morvane engine.
// The host's hooks of the calling thread: yield and message box.
#pragma once

#include <functional>
#include <string>

namespace morvane {

struct HostHooks {
  std::function<void()> yield;
  std::function<void(const std::u16string&)> message_box;
};

/// The calling thread's hooks; they survive re-initialisation of the engine state.
HostHooks& thread_host_hooks();

}  // namespace morvane

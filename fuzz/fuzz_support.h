// Shared pieces of the fuzz targets: the input bound, a console that swallows
// everything, a fresh engine per input and the input as engine text.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/object/engine_init.h"
#include "engine/model/engine_state.h"
#include "engine/base/codec.h"
#include "morvane/host.h"

namespace morvane::fuzz {

/// Inputs longer than this are skipped, so that every run stays short.
inline constexpr size_t kMaxInput = 4096;

/// A desktop console that accepts every write and keeps nothing.
class NullConsole : public Dispatch {
 public:
  bool invoke(std::u16string_view method, const std::u16string&) override { return method == u"writes"; }
};

/// When the replay of saved inputs sets MORVANE_REPLAY_STOP_MS, the host
/// stops a run that lasts longer (as a user pressing "Stop" would): inputs of
/// schemas that loop until a host stops them then end, and a hang that a stop
/// cannot end still shows as a hang. 0 (the fuzzers): never.
inline std::chrono::milliseconds replay_stop_after() {
  static const std::chrono::milliseconds limit = [] {
    const char* v = std::getenv("MORVANE_REPLAY_STOP_MS");
    return std::chrono::milliseconds(v ? std::strtoll(v, nullptr, 10) : 0);
  }();
  return limit;
}

inline std::chrono::steady_clock::time_point& input_started() {
  static std::chrono::steady_clock::time_point at;
  return at;
}

/// Plays the host's part: whenever the engine yields while suspended (a
/// schema may switch `suspend` on), one step is let through, as a user
/// pressing "Step" would. Without it a suspended run waits forever for a host
/// that is not there. Also starts the clock of replay_stop_after.
inline void install_stepping_host() {
  input_started() = std::chrono::steady_clock::now();
  set_yield_hook([] {
    EngineState* st = thread_engine_state_if_any();
    if (!st) return;
    if (st->host.control.suspend) st->host.control.step_allowed = true;
    const auto limit = replay_stop_after();
    if (limit.count() > 0 && std::chrono::steady_clock::now() - input_started() > limit) {
      st->host.control.stopped_from_outside = true;
      st->host.control.projects_stopped = true;
      st->host.control.text_terminated = true;
    }
  });
}

/// The thread's engine state replaced by a fresh one, initialised as a new
/// engine object leaves it (bootstrap schema compiled, nest "-r" "-schema"),
/// with a null console bound in desktop mode. Engine code that reaches the
/// state through the thread (disk variables) sees this same record.
inline EngineState& fresh_engine() {
  install_stepping_host();
  EngineState& st = reset_thread_engine_state();
  InitEngineState(st);
  st.host.output.desktop_mode = true;
  st.host.output.console = std::make_shared<NullConsole>();
  return st;
}

/// Input bytes as engine text: valid UTF-8 decodes normally, stray bytes to
/// U+DC80..U+DCFF, so every byte sequence reaches the engine.
inline Text text_of(const uint8_t* data, size_t size) {
  return decode(std::string_view(reinterpret_cast<const char*>(data), size), Codec::utf8);
}

/// Splits `in` at the first NUL: the part before it, and the rest after it
/// (`rest` is empty and `found` false when there is none).
inline std::string_view split_at_nul(std::string_view& in, bool* found = nullptr) {
  const size_t at = in.find('\0');
  if (found) *found = at != std::string_view::npos;
  if (at == std::string_view::npos) {
    std::string_view head = in;
    in = std::string_view();
    return head;
  }
  std::string_view head = in.substr(0, at);
  in.remove_prefix(at + 1);
  return head;
}

inline Text text_of(std::string_view bytes) { return decode(bytes, Codec::utf8); }

}  // namespace morvane::fuzz

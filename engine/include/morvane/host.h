// Public header of libmorvane: what a host hands to the engine.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#if defined(__GNUC__)
#define MORVANE_API __attribute__((visibility("default")))
#else
#define MORVANE_API
#endif

namespace morvane {

/// A late-bound object: the engine calls its methods by name ("writes" on a
/// desktop console, "Write" on a web writer). `invoke` returns false when the
/// object has no method of that name.
class MORVANE_API Dispatch {
 public:
  virtual ~Dispatch() = default;
  virtual bool invoke(std::u16string_view method, const std::u16string& argument) = 0;
  /// True when consecutive console writes may reach this object joined into one
  /// call of "writes". The engine then gathers them and hands them over when a
  /// batch is full, before it yields to the host or shows a message box, before
  /// an error report (which so starts a call of its own) and when the call into
  /// the engine returns. False by default: one call per write.
  virtual bool takes_batches() const { return false; }
};

/// Called by the engine to let the host's message loop run (throttled while
/// working, continuously while a run is suspended). Per thread; survives the
/// creation of new engine objects.
MORVANE_API void set_yield_hook(std::function<void()> hook);
/// Shows a message box; none by default. Per thread.
MORVANE_API void set_message_box_hook(std::function<void(const std::u16string&)> hook);

}  // namespace morvane

// The console of the morvane tool: the engine's output object, writing UTF-8 to
// a file descriptor with large buffered writes, and noticing error reports.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "morvane/host.h"

namespace morvane::cli {

/// Engine text to UTF-8; a lone unit U+DC80..U+DCFF (an escaped byte) becomes that byte.
std::string utf8_of(std::u16string_view text);

/// Writes all of `bytes` to `fd`; false on a write error (EPIPE included).
bool write_all(int fd, std::string_view bytes);

/// Receives the engine's console text ("writes" in desktop mode, "Write" in web mode).
class Console : public Dispatch {
 public:
  /// `fd` < 0 drops the text (it is still watched for error reports); with `owns_fd`
  /// the descriptor is closed with the console.
  Console(int fd, bool web, bool owns_fd = false);
  ~Console() override;
  bool invoke(std::u16string_view method, const std::u16string& argument) override;
  /// Writes what is buffered.
  void flush();
  /// Writes what is buffered when it has waited long enough (called while the engine works).
  void tick();
  /// True once an error report (or a run driver's failure line) went through the console.
  bool saw_error_report() const { return saw_error_; }
  /// Keeps a message-box text; `settle_messages` writes it to the console unless the
  /// console received the same text meanwhile (most reports go to both).
  void message_box(const std::u16string& text);
  /// Writes the kept message-box texts that the console has not shown.
  void settle_messages();

 private:
  int fd_;
  bool web_;
  bool owns_fd_;
  bool saw_error_ = false;
  std::string buffer_;
  std::vector<std::u16string> boxes_;  ///< message-box texts not yet settled
  std::u16string since_box_;           ///< console text since the first unsettled box
  std::chrono::steady_clock::time_point last_flush_;
};

}  // namespace morvane::cli

// The console of the morvane tool: the engine's output object, writing UTF-8 to
// a file descriptor with large buffered writes, and noticing error reports.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "morvane/host.h"

namespace morvane::cli {

/// Engine text to UTF-8; a lone unit U+DC80..U+DCFF (an escaped byte) becomes that byte.
std::string utf8_of(std::u16string_view text);

/// Set by the tool's SIGINT/SIGTERM handler: from then on no write or read of the
/// tool waits for a descriptor that is not ready.
extern volatile std::sig_atomic_t g_interrupted;

/// Writes all of `bytes` to `fd`; false on a write error (EPIPE included). A pipe,
/// socket or terminal is waited for in slices of a tenth of a second and written
/// only as much as it takes without blocking, so that an interrupt ends the wait:
/// once `g_interrupted` is set, the bytes that cannot go at once are given up
/// (false, errno EINTR). Regular files and other devices are written straight.
bool write_all(int fd, std::string_view bytes);

/// Waits until `fd` has bytes to read (or its end); false, without waiting any
/// further, once `g_interrupted` is set.
bool wait_readable(int fd);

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
  /// True once a write of the console text failed (not counting text given up after
  /// an interrupt); the text after it is dropped. `write_error` is its errno.
  bool write_failed() const { return write_failed_; }
  int write_error() const { return write_error_; }
  /// Keeps a message-box text; `settle_messages` writes it to the console unless the
  /// console received the same text meanwhile (most reports go to both).
  void message_box(const std::u16string& text);
  /// Writes the kept message-box texts that the console has not shown.
  void settle_messages();
  /// Quiet mode: only failures pass (error reports, the run driver's failure
  /// lines, a missing entry, and any line after which `failed_writes` grew: a
  /// refused or failed write). The rest of the console text is dropped.
  void keep_failures_only(std::function<int32_t()> failed_writes);
  /// Called before buffered text is written (a progress line makes room).
  void before_write(std::function<void()> f) { before_write_ = std::move(f); }
  /// Shard process of -j: from now on everything goes out as frames
  /// (job_stream.h), the console text, the marks and the tool's own text alike.
  void frame_output() { framed_ = true; }
  bool framed() const { return framed_; }
  /// A frame that is not console text (a file's beginning or end, a position
  /// passed), placed after the text so far.
  void mark(char type, std::string_view payload);
  /// The tool's own standard-error text, in its place among the console text:
  /// framed when the output is framed, else written to standard error.
  void direct(std::string_view text);
  /// Called with each console text before it is written or dropped.
  void watch(std::function<void(const std::u16string&)> watcher) { watcher_ = std::move(watcher); }

 private:
  int fd_;
  bool framed_ = false;
  bool web_;
  bool owns_fd_;
  bool saw_error_ = false;
  bool write_failed_ = false;
  int write_error_ = 0;
  std::string buffer_;
  std::vector<std::u16string> boxes_;  ///< message-box texts not yet settled
  std::u16string since_box_;           ///< console text since the first unsettled box
  std::chrono::steady_clock::time_point last_flush_;
  // Quiet mode: the last line held back until it is known whether a write failed.
  void settle_held();
  void put(const std::u16string& text);
  std::function<int32_t()> failed_writes_;
  std::u16string held_;
  int32_t held_count_ = 0;
  std::function<void(const std::u16string&)> watcher_;
  std::function<void()> before_write_;
};

}  // namespace morvane::cli

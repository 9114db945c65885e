// The progress line of the morvane tool: one line on standard error, rewritten
// in place while the engine works, when standard error is a terminal and the
// console does not already scroll there.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace morvane {
class qocomp;
}

namespace morvane::cli {

class Progress {
 public:
  /// `fd` is the terminal written to.
  explicit Progress(int fd) : fd_(fd), start_(std::chrono::steady_clock::now()) {}
  /// Looks at the engine's position; redraws the line at most a few times a second.
  void update(qocomp& engine);
  /// Removes the line (before other text goes to the terminal, and at the end).
  void clear();

 private:
  int fd_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_{};
  std::u16string file_;  ///< the text in progress
  int32_t file_size_ = 0;
  long long done_bytes_ = 0;  ///< characters of the texts finished
  int files_ = 0;             ///< texts started
};

}  // namespace morvane::cli

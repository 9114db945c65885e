// A long text's memory given back on a second thread, beside the caller's
// next work (writing the result out), instead of on the caller's own thread
// at the end of the run: the kernel's work of taking back a few hundred
// megabytes of pages is then no longer part of the run's time.
#pragma once

#include <cstddef>
#include <string>
#include <thread>

class TextRelease {
 public:
  /// Bytes of room below which a text is freed at once, on the caller's thread.
  static constexpr size_t kMinimum = size_t{8} << 20;
  /// Takes `text` away from the caller (who keeps an empty one) and frees it.
  explicit TextRelease(std::u16string&& text);
  TextRelease(const TextRelease&) = delete;
  TextRelease& operator=(const TextRelease&) = delete;
  /// Waits until the text is freed.
  ~TextRelease();

 private:
  std::thread thread_;
};

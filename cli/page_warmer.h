// A second thread that faults in the fresh pages of a large buffer while the
// caller fills it, so that the kernel's clearing of those pages is shared by
// two cores instead of waiting on the caller's first write to each page.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

/// Faults in the pages of [begin, begin + bytes) from the end back towards the
/// caller, who writes from the start and says how far it has come with
/// `reached`; the two meet, and every page is faulted in once. A buffer below
/// kMinimum bytes, or a kernel that cannot fault pages in ahead, gets no
/// thread. Signals are never delivered to the thread. The destructor stops it
/// and waits for it; the pages it faulted in beyond what the caller used stay
/// in the buffer, which `release_beyond` gives back.
class PageWarmer {
 public:
  static constexpr size_t kMinimum = size_t{8} << 20;
  PageWarmer(void* begin, size_t bytes);
  PageWarmer(const PageWarmer&) = delete;
  PageWarmer& operator=(const PageWarmer&) = delete;
  ~PageWarmer();
  /// The caller has written the first `bytes` bytes of the buffer.
  void reached(size_t bytes) { front_.store(bytes, std::memory_order_relaxed); }
  /// Stops the thread, then gives back the whole pages of the buffer that lie
  /// beyond its first `used` bytes; they read as zeros if touched again.
  void release_beyond(size_t used);

 private:
  void stop();
  void warm();
  char* begin_;
  size_t bytes_;
  std::atomic<size_t> front_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

/*
 * Runs PageWarmer's thread: it faults in the buffer's whole pages from the end downwards, in steps
 * of up to 2 MiB, with MADV_POPULATE_WRITE, and quits once the next step would begin within a step
 * of the caller's reported front, when madvise fails, or when stop() sets the flag; release_beyond
 * joins the thread before giving pages back.
 */
#include "page_warmer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "quiet_thread.h"

namespace {

constexpr size_t kStep = size_t{2} << 20;

size_t page_size() { return static_cast<size_t>(::sysconf(_SC_PAGESIZE)); }

}  // namespace

PageWarmer::PageWarmer(void* begin, size_t bytes) : begin_(static_cast<char*>(begin)), bytes_(bytes) {
#ifdef MADV_POPULATE_WRITE
  if (bytes_ < kMinimum) return;
  // Without a thread, the caller's own writes fault the pages in.
  thread_ = start_quiet_thread([this] { warm(); });
#endif
}

PageWarmer::~PageWarmer() { stop(); }

void PageWarmer::stop() {
  stop_.store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
}

void PageWarmer::warm() {
#ifdef MADV_POPULATE_WRITE
  const size_t page = page_size();
  const auto first = reinterpret_cast<uintptr_t>(begin_);
  // Only whole pages inside the buffer are touched: with 4096-byte pages and first at 5000, lowest
  // is 8192.
  const uintptr_t lowest = (first + page - 1) / page * page;
  uintptr_t end = (first + bytes_) / page * page;
  while (end > lowest && !stop_.load(std::memory_order_relaxed)) {
    const uintptr_t from = end - lowest > kStep ? end - kStep : lowest;
    // Leave a step of room before the caller, whose own writes fault the
    // pages in where it stands.
    if (from < first + front_.load(std::memory_order_relaxed) + kStep) return;
    if (::madvise(reinterpret_cast<void*>(from), end - from, MADV_POPULATE_WRITE) != 0) return;
    end = from;
  }
#endif
}

void PageWarmer::release_beyond(size_t used) {
  stop();
  const size_t page = page_size();
  const auto first = reinterpret_cast<uintptr_t>(begin_);
  // Rounding used up to a page keeps the page that holds the last used byte.
  const uintptr_t from = (first + used + page - 1) / page * page;
  const uintptr_t end = (first + bytes_) / page * page;
  if (end > from) ::madvise(reinterpret_cast<void*>(from), end - from, MADV_DONTNEED);
}

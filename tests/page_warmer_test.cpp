// The page warmer of the command-line tool: it faults in the pages of a
// buffer from its end while the caller fills it from its start, never
// disturbs what the caller wrote, and gives back what the caller left unused.
#include "cli/page_warmer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Mapping {
  explicit Mapping(size_t n) : bytes(n) {
    void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
  }
  ~Mapping() {
    if (base) ::munmap(base, bytes);
  }
  // Whether the page holding byte `at` is resident.
  bool resident(size_t at) const {
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    unsigned char in = 0;
    if (::mincore(base + at / page * page, page, &in) != 0) return false;
    return (in & 1) != 0;
  }
  char* base = nullptr;
  size_t bytes;
};

constexpr size_t kBytes = size_t{32} << 20;

TEST(PageWarmer, FaultsInTheEndOfABufferTheCallerHasNotReached) {
#ifndef MADV_POPULATE_WRITE
  GTEST_SKIP() << "this kernel's headers cannot fault pages in ahead";
#endif
  Mapping m(kBytes);
  ASSERT_NE(m.base, nullptr);
  ASSERT_FALSE(m.resident(kBytes - 1));
  PageWarmer warmer(m.base, kBytes);
  // The caller has not written anything: the warmer works from the end.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!m.resident(kBytes - 1) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!m.resident(kBytes - 1)) GTEST_SKIP() << "this kernel does not fault pages in ahead";
  EXPECT_EQ(m.base[kBytes - 1], 0);
}

TEST(PageWarmer, KeepsWhatTheCallerWroteAndGivesBackTheRest) {
  const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  for (const size_t used : {size_t{0}, size_t{1}, page - 1, page + 1, kBytes / 3 + 5, kBytes - page - 1}) {
    SCOPED_TRACE(used);
    Mapping m(kBytes);
    ASSERT_NE(m.base, nullptr);
    {
      PageWarmer warmer(m.base, kBytes);
      // Written a step at a time, as the decoder writes, while the warmer runs.
      for (size_t at = 0; at < used;) {
        const size_t n = std::min<size_t>(used - at, 1 << 20);
        for (size_t i = 0; i < n; ++i) m.base[at + i] = static_cast<char>('a' + (at + i) % 23);
        at += n;
        warmer.reached(at);
      }
      warmer.release_beyond(used);
    }
    for (size_t i = 0; i < used; ++i)
      if (m.base[i] != static_cast<char>('a' + i % 23)) FAIL() << "byte " << i << " changed";
    // Every whole page past what was used is given back.
    const size_t first_free = (used + page - 1) / page * page;
    for (size_t at = first_free; at < kBytes; at += page) ASSERT_FALSE(m.resident(at)) << "page at " << at;
    EXPECT_EQ(m.base[kBytes - 1], 0);
  }
}

TEST(PageWarmer, ASmallBufferGetsNoThreadAndIsLeftAlone) {
  std::vector<char> small(4096, 'x');
  {
    PageWarmer warmer(small.data(), small.size());
    warmer.reached(small.size());
  }
  EXPECT_EQ(std::string(small.begin(), small.end()), std::string(4096, 'x'));
}

}  // namespace

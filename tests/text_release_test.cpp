// The text release of the command-line tool: it takes the caller's text at
// once, and by the time it ends a long text's memory is given back to the
// system.
#include "cli/text_release.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFreedMemoryIsKept = true;  // the sanitizer holds freed blocks back
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kFreedMemoryIsKept = true;
#else
constexpr bool kFreedMemoryIsKept = false;
#endif
#else
constexpr bool kFreedMemoryIsKept = false;
#endif

// Whether the page holding `p` is mapped in this process.
bool mapped(const void* p) {
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  unsigned char in = 0;
  void* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) / page * page);
  return ::mincore(start, page, &in) == 0 || errno != ENOMEM;
}

TEST(TextRelease, TakesTheTextAwayFromTheCallerAtOnce) {
  for (const size_t units : {size_t{0}, size_t{1000}, TextRelease::kMinimum / 2 + 1, TextRelease::kMinimum}) {
    SCOPED_TRACE(units);
    std::u16string text(units, u'x');
    const TextRelease release(std::move(text));
    EXPECT_TRUE(text.empty());
    EXPECT_LT(text.capacity(), 16u);  // no room of its own left
  }
}

TEST(TextRelease, ALongTextsPagesAreGoneWhenTheReleaseEnds) {
  if (kFreedMemoryIsKept) GTEST_SKIP() << "freed memory stays mapped under the address sanitizer";
  // Far above the allocator's largest threshold for blocks of their own, so
  // that freeing the text unmaps its pages.
  std::u16string text(size_t{32} << 20, u'x');
  const char16_t* middle = text.data() + text.size() / 2;
  ASSERT_TRUE(mapped(middle));
  {
    const TextRelease release(std::move(text));
    EXPECT_TRUE(text.empty());
  }
  EXPECT_FALSE(mapped(middle));
}

}  // namespace

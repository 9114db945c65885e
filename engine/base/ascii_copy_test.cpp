/*
 * Runs the widen and narrow copies at every SIMD level on random texts and compares each count and
 * copied prefix with a plain loop, under a fixed seed and a case count that
 * MORVANE_AGREEMENT_CASES may set.
 */
#include "engine/base/ascii_copy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace morvane {
namespace {

// Random lengths and rare non-ASCII units at random places (block edges
// included); every variant copies what the plain loop copies and writes
// nothing beyond it.
TEST(AsciiCopy, EveryVariantCopiesWhatThePlainLoopCopies) {
  int cases = 3000;
  if (const char* env = std::getenv("MORVANE_AGREEMENT_CASES")) cases = std::atoi(env);
  std::mt19937 rng(1213);
  // The units from 0x8000 on are negative as signed 16-bit numbers, and the narrow variants must
  // still stop at them.
  const char16_t wide[] = {0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xD800, 0xFFFF};
  for (int n = 0; n < cases; ++n) {
    const size_t length = rng() % 150;
    // rare is 2 to 81: on average one position in that many gets a non-ASCII byte or unit.
    const unsigned rare = 2 + rng() % 80;
    std::string bytes(length, 'a');
    std::u16string units(length, u'a');
    for (size_t i = 0; i < length; ++i) {
      const bool odd = rng() % rare == 0;
      bytes[i] = static_cast<char>(odd ? 0x80 + rng() % 128 : rng() % 128);
      units[i] = odd ? wide[rng() % std::size(wide)] : static_cast<char16_t>(rng() % 128);
    }
    // The reference count: the index of the first byte from 0x80 on, or length.
    size_t plain_bytes = 0;
    while (plain_bytes < length && static_cast<unsigned char>(bytes[plain_bytes]) < 0x80) ++plain_bytes;
    size_t plain_units = 0;
    while (plain_units < length && units[plain_units] < 0x80) ++plain_units;
    for (SimdLevel level : available_simd_levels()) {
      SCOPED_TRACE(std::string(simd_level_name(level)) + " case " + std::to_string(n));
      // One spare slot filled with '#' catches a write one past the copied stretch.
      std::u16string widened(length + 1, u'#');
      const size_t w =
          widen_ascii_with(level, reinterpret_cast<const unsigned char*>(bytes.data()), length, widened.data());
      ASSERT_EQ(w, plain_bytes);
      for (size_t i = 0; i < w; ++i) ASSERT_EQ(widened[i], static_cast<char16_t>(bytes[i])) << "at " << i;
      ASSERT_EQ(widened[w], u'#') << "written beyond the ASCII stretch";
      std::string narrowed(length + 1, '#');
      const size_t m = narrow_ascii_with(level, units.data(), length, narrowed.data());
      ASSERT_EQ(m, plain_units);
      for (size_t i = 0; i < m; ++i) ASSERT_EQ(narrowed[i], static_cast<char>(units[i])) << "at " << i;
      ASSERT_EQ(narrowed[m], '#') << "written beyond the ASCII stretch";
    }
  }
}

}  // namespace
}  // namespace morvane

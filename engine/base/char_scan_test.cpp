/*
 * Holds ascii_run_outside and block_masks, at every SIMD level this processor runs, to plain
 * loops: random sets and texts from fixed seeds, a stop placed at each of 70 positions, and the
 * choice of level. MORVANE_AGREEMENT_CASES sets how many random cases run.
 */
#include "engine/base/char_scan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace morvane {
namespace {

// The plain reference: the first unit from U+0080 on or in the set.
size_t plain_run(const std::u16string& text, size_t from, const bool (&in_set)[128]) {
  // Counts from `from`, so a result of 0 means text[from] itself stops the run.
  for (size_t i = from; i < text.size(); ++i)
    if (text[i] >= 128 || in_set[text[i]]) return i - from;
  return text.size() - from;
}

TEST(CharScan, EveryVariantStopsWhereThePlainLoopStops) {
  int cases = 3000;
  if (const char* env = std::getenv("MORVANE_AGREEMENT_CASES")) cases = std::atoi(env);
  // A fixed seed repeats the same cases on every run, so a failing case number can be replayed.
  std::mt19937 rng(20261213);
  // Units from every range that matters: ASCII, U+0080..U+00FF, above, and
  // from U+8000 on (negative as signed 16-bit numbers).
  const char16_t wide[] = {0x80, 0xA0, 0xFF, 0x100, 0x17F, 0x7FFF, 0x8000, 0xD800, 0xDC80, 0xFF0F, 0xFFFF};
  for (int n = 0; n < cases; ++n) {
    bool in_set[128] = {};
    AsciiSet set;
    // There are 0 to 11 members, repeats allowed; with none, only wide units stop the run.
    const int members = static_cast<int>(rng() % 12);
    for (int k = 0; k < members; ++k) {
      const auto c = static_cast<char16_t>(rng() % 128);
      in_set[c] = true;
      set.add(c);
    }
    std::u16string text(rng() % 140, u'a');
    const unsigned rare = 2 + rng() % 60;  // how seldom a stop may stand
    for (auto& ch : text) {
      // One unit in rare is wide and one more is any ASCII character, a member or not; the rest
      // are lowercase letters, which may be members too.
      const unsigned r = rng() % rare;
      if (r == 0)
        ch = wide[rng() % std::size(wide)];
      else if (r == 1)
        ch = static_cast<char16_t>(rng() % 128);
      else
        ch = static_cast<char16_t>(u'a' + rng() % 26);
    }
    // The start falls anywhere from 0 to the text's end, which covers unaligned starts and empty
    // ranges.
    const size_t from = text.empty() ? 0 : rng() % (text.size() + 1);
    const size_t expected = plain_run(text, from, in_set);
    for (SimdLevel level : available_simd_levels()) {
      SCOPED_TRACE(simd_level_name(level));
      ASSERT_EQ(ascii_run_outside_with(level, text.data() + from, text.size() - from, set), expected)
          << "case " << n << ", text length " << text.size() << ", from " << from;
    }
    // The level this processor picks through its own dispatch must agree too.
    ASSERT_EQ(ascii_run_outside(text.data() + from, text.size() - from, set), expected);
  }
}

TEST(CharScan, StopsAtEachMemberAndAtEachWideUnitInEveryBlockPosition) {
  struct Case {
    const char* name;
    char16_t stop;
    bool member;
  } cases[] = {
      {"member NUL", 0, true},           {"member blank", u' ', true}, {"member DEL", 0x7F, true},
      {"member z", u'z', true},          {"U+0080", 0x80, false},      {"U+00FF", 0xFF, false},
      {"U+0100", 0x100, false},          {"U+8000", 0x8000, false},    {"U+FFFF", 0xFFFF, false},
      {"non-member blank", u' ', false},
  };
  for (const auto& c : cases) {
    AsciiSet set;
    if (c.member) set.add(c.stop);
    // '\n' keeps each set non-empty; it never appears in the text, so it stops nothing.
    set.add(u'\n');
    // 70 units give two AVX2 blocks and a 6-unit tail, so the stop visits every lane of every
    // block width and the scalar tail.
    for (size_t at = 0; at < 70; ++at) {
      std::u16string text(70, u'x');
      text[at] = c.stop;
      // A non-member below 128, as the blank in the last case, must not stop the run; the answer
      // is then the whole length.
      const bool stops = c.member || c.stop >= 128;
      for (SimdLevel level : available_simd_levels()) {
        SCOPED_TRACE(std::string(c.name) + " " + simd_level_name(level) + " at " + std::to_string(at));
        EXPECT_EQ(ascii_run_outside_with(level, text.data(), text.size(), set), stops ? at : text.size());
      }
    }
  }
}

TEST(CharScan, EveryVariantSplitsABlockAsThePlainLoopSplitsIt) {
  int cases = 3000;
  if (const char* env = std::getenv("MORVANE_AGREEMENT_CASES")) cases = std::atoi(env);
  std::mt19937 rng(20261214);
  const char16_t wide[] = {0x80, 0xA0, 0xFF, 0x100, 0x10A, 0x120, 0x7FFF, 0x8000, 0xD800, 0xFF20, 0xFFFF};
  for (int n = 0; n < cases; ++n) {
    // Each ASCII character in one of three disjoint sets, or in none.
    int kind[128] = {};
    BlockSets sets;
    // sparse is 1 to 8: with 1 every ASCII character lands in some set, and with 8 about one in
    // eight does.
    const unsigned sparse = 1 + rng() % 8;
    for (char16_t c = 0; c < 128; ++c) {
      // Each character gets at most one kind, which keeps the three sets disjoint as BlockSets
      // requires.
      kind[c] = rng() % sparse == 0 ? 1 + static_cast<int>(rng() % 3) : 0;
      if (kind[c] == 1) sets.blanks.add(c);
      if (kind[c] == 2) sets.separators.add(c);
      if (kind[c] == 3) sets.others.add(c);
    }
    std::u16string block(32, u'a');
    for (auto& ch : block) ch = rng() % 9 == 0 ? wide[rng() % std::size(wide)] : static_cast<char16_t>(rng() % 128);
    uint32_t blanks = 0, separators = 0, others = 0;
    for (uint32_t i = 0; i < 32; ++i) {
      const char16_t c = block[i];
      // A wide unit counts as others, whatever the sets hold.
      const int k = c >= 128 ? 3 : kind[c];
      const uint32_t bit = uint32_t{1} << i;
      if (k == 1) blanks |= bit;
      if (k == 2) separators |= bit;
      if (k == 3) others |= bit;
    }
    for (SimdLevel level : available_simd_levels()) {
      SCOPED_TRACE(std::string(simd_level_name(level)) + ", case " + std::to_string(n));
      const BlockMasks m = block_masks_with(level, block.data(), sets);
      ASSERT_EQ(m.blanks, blanks);
      ASSERT_EQ(m.separators, separators);
      ASSERT_EQ(m.others, others);
    }
    const BlockMasks m = block_masks(block.data(), sets);
    ASSERT_EQ(m.others, others);
  }
}

TEST(CharScan, ScalarIsAlwaysAvailableAndTheEnvironmentCanForceIt) {
  const auto levels = available_simd_levels();
  ASSERT_FALSE(levels.empty());
  EXPECT_EQ(levels.front(), SimdLevel::scalar);
  const char* env = std::getenv("MORVANE_SIMD");
  // Unless forced to scalar, the chosen level must be the widest listed, the last entry.
  if (env && std::string(env) == "scalar")
    EXPECT_EQ(simd_level(), SimdLevel::scalar);
  else
    EXPECT_EQ(simd_level(), levels.back());
}

}  // namespace
}  // namespace morvane

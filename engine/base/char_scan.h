// Internal header of the morvane engine.
// Character-class scanning in blocks: how far a text runs before a character
// of a small ASCII set, or any character from U+0080 on. The tokenizer skips a
// word's inner characters with it. Wide variants (AVX2, SSE4.2) are chosen at
// run time by what the processor offers; the scalar one is the fallback, and
// the environment variable MORVANE_SIMD=scalar switches every wide one off.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace morvane {

/// A set of ASCII characters (codes 0 to 127) as sixteen rows of bits:
/// character c is in the set when bit (c >> 4) of rows[c & 15] is set.
struct AsciiSet {
  alignas(16) std::array<uint8_t, 16> rows{};

  void add(char16_t c) {
    if (c < 128) rows[c & 15] = static_cast<uint8_t>(rows[c & 15] | (1u << (c >> 4)));
  }
  bool contains(char16_t c) const { return c < 128 && ((rows[c & 15] >> (c >> 4)) & 1u) != 0; }
};

/// The block widths a scan can use.
enum class SimdLevel : uint8_t { scalar, sse42, avx2 };

/// The level scans use: the widest the processor offers, or scalar when the
/// environment variable MORVANE_SIMD is "scalar" (read once).
SimdLevel simd_level();
/// Every level this processor can run, scalar first.
std::vector<SimdLevel> available_simd_levels();
/// "scalar", "sse42" or "avx2".
const char* simd_level_name(SimdLevel level);

/// The number of leading units of [p, p + n) that are below 128 and not in
/// `stops`: the index of the first unit that is either, or n.
size_t ascii_run_outside(const char16_t* p, size_t n, const AsciiSet& stops);
/// The same with a given level (one that available_simd_levels lists).
size_t ascii_run_outside_with(SimdLevel level, const char16_t* p, size_t n, const AsciiSet& stops);

/// Three disjoint ASCII sets that split the units of a block, for a scan that
/// takes many tokens at once; a unit in none of them and below U+0080 is of
/// a fourth kind (the characters of words).
struct BlockSets {
  AsciiSet blanks;
  AsciiSet separators;
  AsciiSet others;
};
/// The kinds of the 32 units of a block, a bit each (bit i for p[i]).
struct BlockMasks {
  uint32_t blanks = 0;
  uint32_t separators = 0;
  uint32_t others = 0;  ///< the members of `others`, and every unit from U+0080 on
};
/// The masks of [p, p + 32).
BlockMasks block_masks(const char16_t* p, const BlockSets& sets);
/// The same with a given level (one that available_simd_levels lists).
BlockMasks block_masks_with(SimdLevel level, const char16_t* p, const BlockSets& sets);

/// ascii_run_outside and block_masks as a callable object, for code that
/// takes the block functions as a parameter.
struct AsciiRuns {
  size_t operator()(const char16_t* p, size_t n, const AsciiSet& stops) const { return ascii_run_outside(p, n, stops); }
  BlockMasks masks(const char16_t* p, const BlockSets& sets) const { return block_masks(p, sets); }
};

#if defined(__x86_64__)
/// A block of 32 units narrowed to bytes for set lookups in AVX2: anything
/// from U+0080 on becomes 0x80 (caught by its top bit, in no set), and each
/// byte is split into the low half that picks a set's row and the bit of the
/// row its high half stands for.
struct NarrowedBlock {
  __m256i bytes, low_half, high;
};
[[gnu::always_inline, gnu::target("avx2")]] inline NarrowedBlock narrow_block_avx2(const char16_t* p) {
  // Bit h of the high-half table marks the row of characters 16h to 16h + 15.
  const __m256i high_rows = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32,
                                             64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i cap = _mm256_set1_epi16(0x80);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i a = _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), cap);
  const __m256i b = _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16)), cap);
  // packus works within each 128-bit lane: put the four quarters back in order.
  const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
  return NarrowedBlock{bytes, _mm256_and_si256(bytes, nibble),
                       _mm256_shuffle_epi8(high_rows, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble))};
}

/// The units of a narrowed block in `set`, a bit each: the set's row and the
/// high half's bit agree.
[[gnu::always_inline, gnu::target("avx2")]] inline uint32_t in_set_avx2(const AsciiSet& set, const NarrowedBlock& n) {
  const __m256i rows = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(set.rows.data())));
  const __m256i outside =
      _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(rows, n.low_half), n.high), _mm256_setzero_si256());
  return ~static_cast<uint32_t>(_mm256_movemask_epi8(outside));
}

/// The units of [p, p + 32) that stop a run of ascii_run_outside, a bit each
/// (bit i for p[i]); inlined into functions built for AVX2 (target "avx2"),
/// called only where the processor has it.
[[gnu::always_inline, gnu::target("avx2")]] inline uint32_t ascii_stops_avx2(const char16_t* p, const AsciiSet& stops) {
  const NarrowedBlock n = narrow_block_avx2(p);
  return in_set_avx2(stops, n) | static_cast<uint32_t>(_mm256_movemask_epi8(n.bytes));
}

/// block_masks of [p, p + 32), inlined into functions built for AVX2.
[[gnu::always_inline, gnu::target("avx2")]] inline BlockMasks block_masks_avx2(const char16_t* p,
                                                                               const BlockSets& sets) {
  const NarrowedBlock n = narrow_block_avx2(p);
  BlockMasks m;
  m.blanks = in_set_avx2(sets.blanks, n);
  m.separators = in_set_avx2(sets.separators, n);
  m.others = in_set_avx2(sets.others, n) | static_cast<uint32_t>(_mm256_movemask_epi8(n.bytes));
  return m;
}

/// AsciiRuns for code built for AVX2, inlined there: the first 32 units in
/// registers, the rest by ascii_run_outside. Only where simd_level() is avx2.
struct AsciiRunsAvx2 {
  [[gnu::target("avx2")]] size_t operator()(const char16_t* p, size_t n, const AsciiSet& stops) const {
    if (n < 32) return ascii_run_outside(p, n, stops);
    if (const uint32_t stop = ascii_stops_avx2(p, stops)) return static_cast<size_t>(__builtin_ctz(stop));
    return 32 + ascii_run_outside(p + 32, n - 32, stops);
  }
  [[gnu::target("avx2")]] BlockMasks masks(const char16_t* p, const BlockSets& sets) const {
    return block_masks_avx2(p, sets);
  }
};
#endif

}  // namespace morvane

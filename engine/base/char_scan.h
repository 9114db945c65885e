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

}  // namespace morvane

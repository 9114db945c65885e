// Character-class scanning in blocks. Each wide variant narrows the units to
// bytes (anything from U+0080 on becomes 0x80, so it stops the run), looks the
// low and the high half of each byte up in two sixteen-entry tables and stops
// where both agree that the character is in the set. Tested against the plain
// loop in char_scan_test.cpp, every variant this processor can run.
#include "engine/base/char_scan.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define MORVANE_X86_SIMD 1
#endif

namespace morvane {

namespace {

// Returns the first unit that is non-ASCII or in stops; it is also the tail of every wide run
// variant.
size_t run_scalar(const char16_t* p, size_t n, const AsciiSet& stops) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] >= 128 || stops.contains(p[i])) return i;
  return n;
}

// A unit lands in one mask only: others take precedence, then blanks, then separators, and every
// unit from 128 on counts as others.
BlockMasks masks_scalar(const char16_t* p, const BlockSets& sets) {
  BlockMasks m;
  for (uint32_t i = 0; i < 32; ++i) {
    const char16_t c = p[i];
    const uint32_t bit = uint32_t{1} << i;
    if (c >= 128 || sets.others.contains(c))
      m.others |= bit;
    else if (sets.blanks.contains(c))
      m.blanks |= bit;
    else if (sets.separators.contains(c))
      m.separators |= bit;
  }
  return m;
}

#ifdef MORVANE_X86_SIMD

// Bit h of the high-half table marks the row of characters 16h to 16h + 15;
// the bytes from 0x80 on (h >= 8) belong to no row and are caught by their top bit.
constexpr uint8_t kHighRows[16] = {1, 2, 4, 8, 16, 32, 64, 128, 0, 0, 0, 0, 0, 0, 0, 0};

__attribute__((target("sse4.2"))) size_t run_sse42(const char16_t* p, size_t n, const AsciiSet& stops) {
  // An aligned load, which the alignas(16) on AsciiSet's rows allows.
  const __m128i rows = _mm_load_si128(reinterpret_cast<const __m128i*>(stops.rows.data()));
  const __m128i high_rows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHighRows));
  // Capping at 0x80 before the signed saturating pack matters: units from 0x8000 on are negative
  // as int16 and would pack to 0, passing for NUL; capped, they pack to 0x80.
  const __m128i cap = _mm_set1_epi16(0x80);
  const __m128i nibble = _mm_set1_epi8(0x0F);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_min_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), cap);
    const __m128i b = _mm_min_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8)), cap);
    const __m128i bytes = _mm_packus_epi16(a, b);
    // The low nibble picks the set's row; for 'A' (0x41) that is rows[1].
    const __m128i low = _mm_shuffle_epi8(rows, _mm_and_si128(bytes, nibble));
    // The 16-bit shift leaks bits across bytes, and the nibble mask clears them; the high nibble
    // then becomes its row bit, so 4 gives 16 for 'A' and 8, from a capped 0x80, gives 0.
    const __m128i high = _mm_shuffle_epi8(high_rows, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble));
    const __m128i outside = _mm_cmpeq_epi8(_mm_and_si128(low, high), _mm_setzero_si128());
    // A unit stops the run when it is in the set or its byte has the top bit set.
    const unsigned stop = (~static_cast<unsigned>(_mm_movemask_epi8(outside)) | _mm_movemask_epi8(bytes)) & 0xFFFFu;
    // ctz gives the first stopping unit of the block.
    if (stop) return i + static_cast<size_t>(__builtin_ctz(stop));
  }
  return i + run_scalar(p + i, n - i, stops);
}

__attribute__((target("avx2"))) size_t run_avx2(const char16_t* p, size_t n, const AsciiSet& stops) {
  size_t i = 0;
  // For n = 70, AVX2 takes units 0 to 63, SSE4.2 finds no whole block in the remaining 6, and the
  // scalar loop scans them.
  for (; i + 32 <= n; i += 32)
    if (const uint32_t stop = ascii_stops_avx2(p + i, stops)) return i + static_cast<size_t>(__builtin_ctz(stop));
  return i + run_sse42(p + i, n - i, stops);
}

// The units of a narrowed half block in `set` (see in_set_avx2).
__attribute__((target("sse4.2"))) inline uint32_t in_set_sse42(const AsciiSet& set, __m128i low_half, __m128i high) {
  const __m128i rows = _mm_load_si128(reinterpret_cast<const __m128i*>(set.rows.data()));
  const __m128i outside = _mm_cmpeq_epi8(_mm_and_si128(_mm_shuffle_epi8(rows, low_half), high), _mm_setzero_si128());
  // Masked to 16 bits because complementing also sets bits 16 to 31 above the 16-bit movemask
  // result.
  return ~static_cast<uint32_t>(_mm_movemask_epi8(outside)) & 0xFFFFu;
}

// The masks of one half block of 16 units (bits 0 to 15).
__attribute__((target("sse4.2"))) BlockMasks half_masks_sse42(const char16_t* p, const BlockSets& sets) {
  const __m128i high_rows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHighRows));
  const __m128i cap = _mm_set1_epi16(0x80);
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i a = _mm_min_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), cap);
  const __m128i b = _mm_min_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), cap);
  const __m128i bytes = _mm_packus_epi16(a, b);
  const __m128i low_half = _mm_and_si128(bytes, nibble);
  const __m128i high = _mm_shuffle_epi8(high_rows, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble));
  BlockMasks m;
  m.blanks = in_set_sse42(sets.blanks, low_half, high);
  m.separators = in_set_sse42(sets.separators, low_half, high);
  // Non-ASCII units reach others through the top bit of their capped byte, as in masks_scalar.
  m.others = in_set_sse42(sets.others, low_half, high) | static_cast<uint32_t>(_mm_movemask_epi8(bytes));
  return m;
}

__attribute__((target("sse4.2"))) BlockMasks masks_sse42(const char16_t* p, const BlockSets& sets) {
  const BlockMasks lo = half_masks_sse42(p, sets), hi = half_masks_sse42(p + 16, sets);
  // The second half's bits move up 16, so bit i still stands for p[i].
  return BlockMasks{lo.blanks | hi.blanks << 16, lo.separators | hi.separators << 16, lo.others | hi.others << 16};
}

__attribute__((target("avx2"))) BlockMasks masks_avx2(const char16_t* p, const BlockSets& sets) {
  return block_masks_avx2(p, sets);
}

bool cpu_has(SimdLevel level) {
  switch (level) {
    case SimdLevel::scalar: return true;
    case SimdLevel::sse42: return __builtin_cpu_supports("sse4.2");
    // run_avx2 ends in run_sse42, so AVX2 counts only when SSE4.2 is there too.
    case SimdLevel::avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("sse4.2");
  }
  return false;
}

#else

// Without the x86 variants, only scalar can be run or listed.
bool cpu_has(SimdLevel level) { return level == SimdLevel::scalar; }

#endif

using RunFn = size_t (*)(const char16_t*, size_t, const AsciiSet&);

RunFn run_of(SimdLevel level) {
#ifdef MORVANE_X86_SIMD
  switch (level) {
    case SimdLevel::avx2: return run_avx2;
    case SimdLevel::sse42: return run_sse42;
    case SimdLevel::scalar: break;
  }
#else
  (void)level;
#endif
  return run_scalar;
}

using MasksFn = BlockMasks (*)(const char16_t*, const BlockSets&);

MasksFn masks_of(SimdLevel level) {
#ifdef MORVANE_X86_SIMD
  switch (level) {
    case SimdLevel::avx2: return masks_avx2;
    case SimdLevel::sse42: return masks_sse42;
    case SimdLevel::scalar: break;
  }
#else
  (void)level;
#endif
  return masks_scalar;
}

// Only the exact value "scalar" forces the scalar level; any other value is ignored and the widest
// supported level is taken.
SimdLevel choose_level() {
  const char* env = std::getenv("MORVANE_SIMD");
  if (env && std::strcmp(env, "scalar") == 0) return SimdLevel::scalar;
  if (cpu_has(SimdLevel::avx2)) return SimdLevel::avx2;
  if (cpu_has(SimdLevel::sse42)) return SimdLevel::sse42;
  return SimdLevel::scalar;
}

}  // namespace

SimdLevel simd_level() {
  // The level is chosen once, on the first call, so later changes to MORVANE_SIMD have no effect.
  static const SimdLevel level = choose_level();
  return level;
}

std::vector<SimdLevel> available_simd_levels() {
  std::vector<SimdLevel> levels;
  // Levels are listed narrowest first, so the last entry is the widest level the processor runs.
  for (SimdLevel l : {SimdLevel::scalar, SimdLevel::sse42, SimdLevel::avx2})
    if (cpu_has(l)) levels.push_back(l);
  return levels;
}

const char* simd_level_name(SimdLevel level) {
  switch (level) {
    case SimdLevel::scalar: return "scalar";
    case SimdLevel::sse42: return "sse42";
    case SimdLevel::avx2: return "avx2";
  }
  // Reached only for a value outside the enum.
  return "scalar";
}

size_t ascii_run_outside(const char16_t* p, size_t n, const AsciiSet& stops) {
  static const RunFn chosen = run_of(simd_level());  // on first use, whatever the order of static initialisation
  return chosen(p, n, stops);
}

size_t ascii_run_outside_with(SimdLevel level, const char16_t* p, size_t n, const AsciiSet& stops) {
  // A level the processor lacks is run as scalar, so callers may pass any level.
  return cpu_has(level) ? run_of(level)(p, n, stops) : run_scalar(p, n, stops);
}

BlockMasks block_masks(const char16_t* p, const BlockSets& sets) {
  static const MasksFn chosen = masks_of(simd_level());
  return chosen(p, sets);
}

BlockMasks block_masks_with(SimdLevel level, const char16_t* p, const BlockSets& sets) {
  return cpu_has(level) ? masks_of(level)(p, sets) : masks_scalar(p, sets);
}

}  // namespace morvane

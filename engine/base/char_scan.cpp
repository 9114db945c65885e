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

size_t run_scalar(const char16_t* p, size_t n, const AsciiSet& stops) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] >= 128 || stops.contains(p[i])) return i;
  return n;
}

#ifdef MORVANE_X86_SIMD

// Bit h of the high-half table marks the row of characters 16h to 16h + 15;
// the bytes from 0x80 on (h >= 8) belong to no row and are caught by their top bit.
constexpr uint8_t kHighRows[16] = {1, 2, 4, 8, 16, 32, 64, 128, 0, 0, 0, 0, 0, 0, 0, 0};

__attribute__((target("sse4.2"))) size_t run_sse42(const char16_t* p, size_t n, const AsciiSet& stops) {
  const __m128i rows = _mm_load_si128(reinterpret_cast<const __m128i*>(stops.rows.data()));
  const __m128i high_rows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHighRows));
  const __m128i cap = _mm_set1_epi16(0x80);
  const __m128i nibble = _mm_set1_epi8(0x0F);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_min_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), cap);
    const __m128i b = _mm_min_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8)), cap);
    const __m128i bytes = _mm_packus_epi16(a, b);
    const __m128i low = _mm_shuffle_epi8(rows, _mm_and_si128(bytes, nibble));
    const __m128i high = _mm_shuffle_epi8(high_rows, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble));
    const __m128i outside = _mm_cmpeq_epi8(_mm_and_si128(low, high), _mm_setzero_si128());
    const unsigned stop = (~static_cast<unsigned>(_mm_movemask_epi8(outside)) | _mm_movemask_epi8(bytes)) & 0xFFFFu;
    if (stop) return i + static_cast<size_t>(__builtin_ctz(stop));
  }
  return i + run_scalar(p + i, n - i, stops);
}

__attribute__((target("avx2"))) size_t run_avx2(const char16_t* p, size_t n, const AsciiSet& stops) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32)
    if (const uint32_t stop = ascii_stops_avx2(p + i, stops)) return i + static_cast<size_t>(__builtin_ctz(stop));
  return i + run_sse42(p + i, n - i, stops);
}

bool cpu_has(SimdLevel level) {
  switch (level) {
    case SimdLevel::scalar: return true;
    case SimdLevel::sse42: return __builtin_cpu_supports("sse4.2");
    case SimdLevel::avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("sse4.2");
  }
  return false;
}

#else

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

SimdLevel choose_level() {
  const char* env = std::getenv("MORVANE_SIMD");
  if (env && std::strcmp(env, "scalar") == 0) return SimdLevel::scalar;
  if (cpu_has(SimdLevel::avx2)) return SimdLevel::avx2;
  if (cpu_has(SimdLevel::sse42)) return SimdLevel::sse42;
  return SimdLevel::scalar;
}

}  // namespace

SimdLevel simd_level() {
  static const SimdLevel level = choose_level();
  return level;
}

std::vector<SimdLevel> available_simd_levels() {
  std::vector<SimdLevel> levels;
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
  return "scalar";
}

size_t ascii_run_outside(const char16_t* p, size_t n, const AsciiSet& stops) {
  static const RunFn chosen = run_of(simd_level());  // on first use, whatever the order of static initialisation
  return chosen(p, n, stops);
}

size_t ascii_run_outside_with(SimdLevel level, const char16_t* p, size_t n, const AsciiSet& stops) {
  return cpu_has(level) ? run_of(level)(p, n, stops) : run_scalar(p, n, stops);
}

}  // namespace morvane

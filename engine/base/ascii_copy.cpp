// Copying ASCII stretches in blocks. A block is copied whole when none of its
// bytes or units is from 0x80 on; the block that holds one is finished by the
// plain loop. Tested against the plain loops in ascii_copy_test.cpp, every
// variant this processor can run.
#include "engine/base/ascii_copy.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MORVANE_X86_SIMD 1
#endif

namespace morvane {

namespace {

// Stops at the first byte from 0x80 on and returns its index, which is also how many units were
// written; n of 0 gives 0.
size_t widen_scalar(const unsigned char* p, size_t n, char16_t* out) {
  size_t i = 0;
  for (; i < n && p[i] < 0x80; ++i) out[i] = p[i];
  return i;
}

// The narrowing twin: it stops before any unit from 0x80 on, so no unit is ever cut down to a
// byte.
size_t narrow_scalar(const char16_t* p, size_t n, char* out) {
  size_t i = 0;
  for (; i < n && p[i] < 0x80; ++i) out[i] = static_cast<char>(p[i]);
  return i;
}

#ifdef MORVANE_X86_SIMD

// Works in blocks of 16 bytes, and stores a block only after it proves all ASCII, so nothing past
// the returned count is written; with n = 40 and no high byte, blocks at 0 and 16 are copied and
// the scalar loop does the last 8.
__attribute__((target("sse4.2"))) size_t widen_sse42(const unsigned char* p, size_t n, char16_t* out) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(v) != 0) break;
    // Interleaving with zero bytes zero-extends bytes 0-7, then bytes 8-15, into 16-bit units.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
  }
  // The scalar loop both finishes a tail shorter than a block and finds the exact stop inside the
  // block that broke the loop.
  return i + widen_scalar(p + i, n - i, out + i);
}

__attribute__((target("avx2"))) size_t widen_avx2(const unsigned char* p, size_t n, char16_t* out) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    if (_mm256_movemask_epi8(v) != 0) break;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16), _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)));
  }
  // A tail of 16 to 31 bytes can still take one SSE4.2 block before the scalar loop.
  return i + widen_sse42(p + i, n - i, out + i);
}

__attribute__((target("sse4.2"))) size_t narrow_sse42(const char16_t* p, size_t n, char* out) {
  // A unit is below 0x80 only when none of bits 7 to 15 is set; 0x0100, for example, has bit 8 set
  // and stops the block.
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8));
    if (!_mm_testz_si128(_mm_or_si128(a, b), high)) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
  }
  return i + narrow_scalar(p + i, n - i, out + i);
}

__attribute__((target("avx2"))) size_t narrow_avx2(const char16_t* p, size_t n, char* out) {
  const __m256i high = _mm256_set1_epi16(static_cast<short>(0xFF80));
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 16));
    // Only a 32-unit block with no unit from 0x80 on is narrowed; packus then yields the 8-byte
    // quarters a-low, b-low, a-high, b-high, and 0xD8 picks them as 0, 2, 1, 3.
    if (!_mm256_testz_si256(_mm256_or_si256(a, b), high)) break;
    // packus works within each 128-bit lane: put the four quarters back in order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
  }
  return i + narrow_sse42(p + i, n - i, out + i);
}

#endif

using WidenFn = size_t (*)(const unsigned char*, size_t, char16_t*);
using NarrowFn = size_t (*)(const char16_t*, size_t, char*);

// Builds the list anew on each call; a level this processor cannot run is not usable.
bool usable(SimdLevel level) {
  const auto levels = available_simd_levels();
  return std::find(levels.begin(), levels.end(), level) != levels.end();
}

// A level whose variant is not built here, as on non-x86, maps to the scalar loop.
WidenFn widen_of(SimdLevel level) {
#ifdef MORVANE_X86_SIMD
  if (level == SimdLevel::avx2) return widen_avx2;
  if (level == SimdLevel::sse42) return widen_sse42;
#else
  (void)level;
#endif
  return widen_scalar;
}

NarrowFn narrow_of(SimdLevel level) {
#ifdef MORVANE_X86_SIMD
  if (level == SimdLevel::avx2) return narrow_avx2;
  if (level == SimdLevel::sse42) return narrow_sse42;
#else
  (void)level;
#endif
  return narrow_scalar;
}

}  // namespace

// The variants are chosen on first use, so that texts decoded while statics
// are initialised find them chosen.
size_t widen_ascii(const unsigned char* p, size_t n, char16_t* out) {
  // simd_level reads MORVANE_SIMD once, so setting it to scalar sends every call here to
  // widen_scalar.
  static const WidenFn chosen = widen_of(simd_level());
  return chosen(p, n, out);
}

size_t narrow_ascii(const char16_t* p, size_t n, char* out) {
  static const NarrowFn chosen = narrow_of(simd_level());
  return chosen(p, n, out);
}

size_t widen_ascii_with(SimdLevel level, const unsigned char* p, size_t n, char16_t* out) {
  // A level the processor lacks falls back to the scalar loop instead of running instructions it
  // cannot execute.
  return (usable(level) ? widen_of(level) : widen_scalar)(p, n, out);
}

size_t narrow_ascii_with(SimdLevel level, const char16_t* p, size_t n, char* out) {
  return (usable(level) ? narrow_of(level) : narrow_scalar)(p, n, out);
}

}  // namespace morvane

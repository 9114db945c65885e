// Internal header of the morvane engine.
// Copying ASCII stretches between bytes and 16-bit units in blocks: the file
// codec's fast path. The wide variants are chosen as for the character-class
// scans (engine/base/char_scan.h), MORVANE_SIMD=scalar included.
#pragma once

#include <cstddef>

#include "engine/base/char_scan.h"

namespace morvane {

/// Copies the leading bytes below 0x80 of [p, p + n) to `out`, one unit each,
/// up to the first byte from 0x80 on; returns how many were copied.
size_t widen_ascii(const unsigned char* p, size_t n, char16_t* out);
/// Copies the leading units below 0x80 of [p, p + n) to `out`, one byte each,
/// up to the first unit from U+0080 on; returns how many were copied.
size_t narrow_ascii(const char16_t* p, size_t n, char* out);

/// The same with a given level (one that available_simd_levels lists).
size_t widen_ascii_with(SimdLevel level, const unsigned char* p, size_t n, char16_t* out);
size_t narrow_ascii_with(SimdLevel level, const char16_t* p, size_t n, char* out);

}  // namespace morvane

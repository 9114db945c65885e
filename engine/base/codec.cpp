// The file codec. Decoding and encoding run over whole files, so both work in
// bulk: one allocation for the output, ASCII stretches copied in blocks
// (engine/base/ascii_copy.h), and no per-character allocation. Tested in codec_test.cpp.
#include "engine/base/codec.h"

#include "engine/base/ascii_copy.h"
#include "engine/base/char_scan.h"

#include <cstdint>

namespace morvane {

namespace {

/// Length of the valid UTF-8 sequence at p (2 to 4) and its code point; 0 when invalid.
inline int utf8_sequence(const unsigned char* p, const unsigned char* end, uint32_t& cp) {
  unsigned char b = *p;
  int len;
  uint32_t min;
  if ((b & 0xE0) == 0xC0) {
    len = 2;
    cp = b & 0x1F;
    min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3;
    cp = b & 0x0F;
    min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4;
    cp = b & 0x07;
    min = 0x10000;
  } else
    return 0;
  if (end - p < len) return 0;
  for (int k = 1; k < len; ++k) {
    unsigned char c = p[k];
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// The units decoded into one piece of the output before it is appended: a
// piece in the processor's cache is appended to the text at once, which
// writes a fresh page of a big text once instead of zeroing it first.
constexpr size_t kPieceBytes = 4096;

// Appends the decoded bytes to `out`.
void decode_utf8_into(std::string_view bytes, Text& out) {
  // Every byte gives at most one unit, except a 4-byte sequence, which gives two.
  out.reserve(out.size() + bytes.size());
  // A piece ends once kPieceBytes bytes are read; the sequence that crosses
  // its end is read whole, which gives at most one unit per byte read.
  char16_t piece[kPieceBytes + 4];
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* end = p + bytes.size();
  while (p < end) {
    const unsigned char* piece_end = end - p > static_cast<ptrdiff_t>(kPieceBytes) ? p + kPieceBytes : end;
    char16_t* o = piece;
    while (p < piece_end) {
      const size_t run = widen_ascii(p, static_cast<size_t>(piece_end - p), o);
      o += run;
      p += run;
      if (p >= piece_end) break;
      uint32_t cp = 0;
      int len = utf8_sequence(p, end, cp);
      if (len == 0) {
        *o++ = static_cast<char16_t>(0xDC00 + *p);
        ++p;
      } else if (cp >= 0x10000) {
        cp -= 0x10000;
        *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
        *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        p += len;
      } else {
        *o++ = static_cast<char16_t>(cp);
        p += len;
      }
    }
    out.append(piece, static_cast<size_t>(o - piece));
  }
}

Text decode_utf8(std::string_view bytes) {
  Text out;
  decode_utf8_into(bytes, out);
  return out;
}

/// Length of the leading run of units below 0x80 in [p, end).
inline size_t ascii_units(const char16_t* p, const char16_t* end) {
  static const AsciiSet kNone;
  return ascii_run_outside(p, static_cast<size_t>(end - p), kNone);
}

inline bool is_high(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool is_low(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
inline bool is_escaped_byte(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

std::string encode_utf8(TextView t) {
  const size_t n = t.size();
  // First pass: the exact size, so the output is allocated once.
  size_t size = 0;
  for (size_t i = 0; i < n; ++i) {
    size_t run = ascii_units(t.data() + i, t.data() + n);
    size += run;
    i += run;
    if (i >= n) break;
    char16_t c = t[i];
    if (c < 0x80)
      size += 1;
    else if (c < 0x800)
      size += 2;
    else if (is_high(c) && i + 1 < n && is_low(t[i + 1])) {
      size += 4;
      ++i;
    } else if (is_escaped_byte(c))
      size += 1;
    else
      size += 3;
  }
  std::string out;
  out.reserve(size);
  // Encoded a piece at a time in the processor's cache and appended, as the
  // decoder does (at most four bytes a unit, and a pair takes two units).
  constexpr size_t kPieceUnits = kPieceBytes / 4;
  char piece[kPieceBytes + 4];
  char* o = piece;
  size_t piece_end = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i >= piece_end) {
      out.append(piece, static_cast<size_t>(o - piece));
      o = piece;
      piece_end = n - i > kPieceUnits ? i + kPieceUnits : n;
    }
    const size_t run = narrow_ascii(t.data() + i, piece_end - i, o);
    o += run;
    i += run;
    if (i >= piece_end) {
      --i;  // the loop's step takes it to the piece's end
      continue;
    }
    uint32_t c = t[i];
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
      continue;
    }
    if (c < 0x800) {
      *o++ = static_cast<char>(0xC0 | (c >> 6));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
      continue;
    }
    if (is_high(static_cast<char16_t>(c)) && i + 1 < n && is_low(t[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (t[i + 1] - 0xDC00u);
      ++i;
      *o++ = static_cast<char>(0xF0 | (c >> 18));
      *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
      continue;
    }
    if (is_escaped_byte(static_cast<char16_t>(c))) {
      *o++ = static_cast<char>(c - 0xDC00);
      continue;
    }
    // Any other unit, a lone surrogate included, takes the three-byte form.
    *o++ = static_cast<char>(0xE0 | (c >> 12));
    *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  out.append(piece, static_cast<size_t>(o - piece));
  return out;
}

Text decode_latin1(std::string_view bytes) {
  // Built straight from the bytes: a big text is written once, not zeroed first.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  return Text(p, p + bytes.size());
}

std::string encode_latin1(TextView t) {
  // The low byte: characters 0-255 are themselves, an escaped byte U+DC00+b is b.
  std::string out(t.size(), '\0');
  char* o = out.data();
  const char16_t* p = t.data();
  const size_t n = t.size();
  for (size_t i = 0; i < n; ++i) o[i] = static_cast<char>(p[i] & 0xFF);
  return out;
}

}  // namespace

void decode_append(std::string_view bytes, Codec codec, Text& out) {
  if (codec == Codec::utf8) {
    decode_utf8_into(bytes, out);
    return;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t before = out.size();
  out.resize(before + bytes.size());
  char16_t* o = out.data() + before;
  for (size_t i = 0; i < bytes.size(); ++i) o[i] = p[i];
}

size_t cut_sequence(std::string_view bytes, Codec codec) {
  if (codec != Codec::utf8) return 0;
  // The last byte that is no continuation byte, within the last three: a
  // sequence it starts is cut when it needs more bytes than follow it.
  const size_t n = bytes.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const unsigned char b = static_cast<unsigned char>(bytes[n - back]);
    if ((b & 0xC0) == 0x80) continue;
    const size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    return len > back ? back : 0;
  }
  return 0;
}

Text decode(std::string_view bytes, Codec codec) {
  switch (codec) {
    case Codec::utf8: return decode_utf8(bytes);
    case Codec::latin1: return decode_latin1(bytes);
  }
  return decode_utf8(bytes);
}

std::string encode(TextView text, Codec codec) {
  switch (codec) {
    case Codec::utf8: return encode_utf8(text);
    case Codec::latin1: return encode_latin1(text);
  }
  return encode_utf8(text);
}

bool usable_as_path(TextView path, Codec codec) {
  for (size_t i = 0; i < path.size(); ++i) {
    const char16_t c = path[i];
    if (c == 0) return false;
    if (codec == Codec::latin1) {
      if (c > 0xFF) return false;
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < path.size() && path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF) {
        ++i;
        continue;
      }
      return false;
    }
    if (c >= 0xDC00 && c <= 0xDFFF && !(c >= 0xDC80 && c <= 0xDCFF)) return false;
  }
  return true;
}

}  // namespace morvane

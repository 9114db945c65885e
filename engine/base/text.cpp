// Conversions between engine texts and UTF-8, case mapping and number texts.
// Tested in text_test.cpp.
#include "engine/base/text.h"

#include "engine/base/codec.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>

#include "engine/base/errors.h"

namespace morvane {

Text u(std::string_view s) {
  Text out;
  out.reserve(s.size());
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int len = 0;
    uint32_t cp = 0;
    uint32_t min = 0;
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
    }
    bool ok = len > 0 && i + len <= n;
    for (int k = 1; ok && k < len; ++k) {
      unsigned char c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (c & 0x3F);
    }
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(static_cast<char16_t>(0xDC00 + b));
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string to_utf8(TextView t) { return encode(t, Codec::utf8); }

char16_t upper_char(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  UChar32 m = u_toupper(c);
  return m <= 0xFFFF ? static_cast<char16_t>(m) : c;
}

char16_t lower_char(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  UChar32 m = u_tolower(c);
  return m <= 0xFFFF ? static_cast<char16_t>(m) : c;
}

Text upper(TextView t) {
  Text out(t);
  for (auto& c : out) c = upper_char(c);
  return out;
}

Text lower(TextView t) {
  Text out(t);
  for (auto& c : out) c = lower_char(c);
  return out;
}

Text num(long long v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return Text(buf, r.ptr);
}

bool reads_as_number(TextView t, double& value) {
  size_t i = 0, n = t.size();
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (i < n && blank(t[i])) ++i;
  std::string ascii;
  if (i < n && (t[i] == u'+' || t[i] == u'-')) ascii.push_back(static_cast<char>(t[i++]));
  size_t digits = 0;
  while (i < n && t[i] >= u'0' && t[i] <= u'9') {
    ascii.push_back(static_cast<char>(t[i++]));
    ++digits;
  }
  if (i < n && t[i] == u'.') {
    ascii.push_back('.');
    ++i;
    while (i < n && t[i] >= u'0' && t[i] <= u'9') {
      ascii.push_back(static_cast<char>(t[i++]));
      ++digits;
    }
  }
  if (digits == 0) return false;
  if (i < n && (t[i] == u'e' || t[i] == u'E')) {
    size_t save = i;
    std::string exp = "e";
    ++i;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) exp.push_back(static_cast<char>(t[i++]));
    size_t ed = 0;
    while (i < n && t[i] >= u'0' && t[i] <= u'9') {
      exp.push_back(static_cast<char>(t[i++]));
      ++ed;
    }
    if (ed == 0)
      i = save;
    else
      ascii += exp;
  }
  while (i < n && blank(t[i])) ++i;
  if (i != n) return false;
  const char* b = ascii.c_str();
  if (*b == '+') ++b;
  double v = 0;
  auto r = std::from_chars(b, ascii.c_str() + ascii.size(), v);
  if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) return false;
  value = v;
  return true;
}

int32_t to_whole_number(double v) {
  double r = std::nearbyint(v);  // default rounding mode: halves to even
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) raise_error(kErrOverflow, u"Overflow");
  return static_cast<int32_t>(r);
}

Text number_text(double v) {
  if (v == 0) return u"0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return Text(buf, r.ptr);
}

Text char_at(TextView t, long long pos) {
  if (pos < 1 || pos > static_cast<long long>(t.size())) return Text();
  return Text(1, t[static_cast<size_t>(pos - 1)]);
}

}  // namespace morvane

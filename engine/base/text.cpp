// Conversions between engine texts and UTF-8, case mapping and number texts.
// Tested in text_test.cpp.
#include "engine/base/text.h"

#include "engine/base/codec.h"

#include <unicode/uchar.h>
#include <unicode/uset.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/base/errors.h"

namespace morvane {

// Invalid UTF-8 bytes become U+DC00+b here, exactly as in the file codec, so to_utf8 turns them
// back into the same bytes.
Text u(std::string_view s) { return decode(s, Codec::utf8); }

std::string to_utf8(TextView t) { return encode(t, Codec::utf8); }

// ASCII is mapped without ICU. A lone surrogate half stays as it is. A mapping that lands outside
// the BMP cannot fit in one unit, so the character is kept.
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

// The table starts as the identity. Then only the ICU ranges of characters that change when
// lowercased are looked up, clipped at 0xFFFF. Ranges that start above the BMP are skipped.
std::vector<char16_t> lower_table() {
  std::vector<char16_t> table(65536);
  const auto look_up = [&table](uint32_t from, uint32_t to) {
    for (uint32_t c = from; c <= to; ++c) table[c] = lower_char(static_cast<char16_t>(c));
  };
  for (uint32_t c = 0; c < table.size(); ++c) table[c] = static_cast<char16_t>(c);
  UErrorCode ec = U_ZERO_ERROR;
  const USet* changing = u_getBinaryPropertySet(UCHAR_CHANGES_WHEN_LOWERCASED, &ec);
  const int32_t ranges = U_SUCCESS(ec) && changing ? uset_getRangeCount(changing) : 0;
  // Without the set, every unit is looked up.
  bool every = ranges <= 0;
  for (int32_t i = 0; i < ranges && !every; ++i) {
    UChar32 from = 0, to = -1;
    // A nonzero result (a string item rather than a range) or an ICU failure makes every unit be
    // looked up again.
    if (uset_getItem(changing, i, &from, &to, nullptr, 0, &ec) != 0 || U_FAILURE(ec)) {
      every = true;
    } else if (from <= 0xFFFF) {
      look_up(static_cast<uint32_t>(from), static_cast<uint32_t>(std::min<UChar32>(to, 0xFFFF)));
    }
  }
  if (every) look_up(0, 0xFFFF);
  return table;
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

// 32 bytes hold any long long, whose longest text is 20 characters.
Text num(long long v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return Text(buf, r.ptr);
}

// The parse copies the accepted characters into ASCII before converting. An "e" with no exponent
// digits is left unread, so "1e" fails the end check. "." alone has no digits and fails, while
// ".5" reads.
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
  // std::from_chars does not take a leading "+", so it is skipped.
  if (*b == '+') ++b;
  double v = 0;
  auto r = std::from_chars(b, ascii.c_str() + ascii.size(), v);
  // A value too large or too small for a double still counts as a number.
  if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) return false;
  value = v;
  return true;
}

int32_t to_whole_number(double v) {
  // 2.5 gives 2 and 3.5 gives 4. NaN fails both comparisons and raises Overflow.
  double r = std::nearbyint(v);  // default rounding mode: halves to even
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) raise_error(kErrOverflow, u"Overflow");
  return static_cast<int32_t>(r);
}

Text number_text(double v) {
  // This also catches -0.0, so it prints "0" and not "-0".
  if (v == 0) return u"0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return Text(buf, r.ptr);
}

Text char_at(TextView t, long long pos) {
  // Position 1 is the first unit. A position of 0, a negative one, or one past the end gives an
  // empty text.
  if (pos < 1 || pos > static_cast<long long>(t.size())) return Text();
  return Text(1, t[static_cast<size_t>(pos - 1)]);
}

}  // namespace morvane

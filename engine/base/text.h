// Internal header of the morvane engine.
// Engine texts: 16-bit strings, with the small conversions every stage needs.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

/// An engine text: 16-bit code units, positions 1-based where observable.
using Text = std::u16string;
using TextView = std::u16string_view;

inline constexpr char16_t CR = u'\r';
inline constexpr char16_t LF = u'\n';
inline const Text CRLF = u"\r\n";

/// Whether two texts hold the same units. A short text (up to 8 units, most
/// keywords and tokens) is compared in two overlapping loads of each, without
/// a loop that would mispredict where the texts part or end.
inline bool same_units(TextView a, TextView b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char16_t* p = a.data();
  const char16_t* q = b.data();
  const auto load64 = [](const char16_t* s) {
    uint64_t v;
    std::memcpy(&v, s, sizeof v);
    return v;
  };
  const auto load32 = [](const char16_t* s) {
    uint32_t v;
    std::memcpy(&v, s, sizeof v);
    return v;
  };
  if (n >= 4 && n <= 8) return ((load64(p) ^ load64(q)) | (load64(p + n - 4) ^ load64(q + n - 4))) == 0;
  if (n >= 2 && n < 4) return ((load32(p) ^ load32(q)) | (load32(p + n - 2) ^ load32(q + n - 2))) == 0;
  if (n < 2) return n == 0 || p[0] == q[0];
  return std::memcmp(p, q, n * sizeof(char16_t)) == 0;
}

/// UTF-8 to engine text (invalid bytes become U+DC00+b, as the file codec does).
Text u(std::string_view utf8);
/// Engine text to UTF-8 (lone U+DC80..U+DCFF become the byte again).
std::string to_utf8(TextView text);

/// Unicode simple upper / lower case mapping over the BMP.
char16_t upper_char(char16_t c);
char16_t lower_char(char16_t c);
Text upper(TextView text);
Text lower(TextView text);
/// lower_char of every code unit, indexed by the unit (65536 entries). Only
/// the units that Unicode says change when lowercased are looked up one by one.
std::vector<char16_t> lower_table();

/// Decimal text of a whole number, no leading blank.
Text num(long long value);

/// "Reads as a number": optional blanks, sign, digits, decimal point, exponent,
/// trailing blanks. Sets `value` when it does.
bool reads_as_number(TextView text, double& value);
/// Rounds halves to even and checks the 32-bit range (error 6 "Overflow").
int32_t to_whole_number(double value);
/// Shortest text that reads back as exactly `value`, "." as decimal point.
Text number_text(double value);

/// The character at 1-based `pos` as a one-character text, or empty past the end.
Text char_at(TextView text, long long pos);

}  // namespace morvane

// Whole numbers written as texts (number_texts.h). Tested through
// program_test.cpp, which runs both interpreter paths on the same statements.
#include "engine/program/number_texts.h"

#include <algorithm>
#include <iterator>

#include "engine/model/engine_state.h"

namespace morvane {

bool short_integer(const Text& text, int32_t& value) {
  const size_t n = text.size();
  if (n == 0) {
    value = 0;
    return true;
  }
  const char16_t* c = text.data();
  const char16_t* const end = c + n;
  const bool negative = *c == u'-';
  if (negative || *c == u'+') ++c;
  // Nine digits at most keep v below 1,000,000,000, so it never overflows int32; a bare sign or
  // ten digits return false.
  if (c == end || end - c > 9) return false;
  int32_t v = 0;
  for (; c != end; ++c) {
    // The subtraction wraps for characters below '0', so one unsigned comparison rejects
    // everything outside '0' to '9'. Example: "-42" gives -42.
    const unsigned digit = static_cast<char16_t>(*c - u'0');
    if (digit > 9) return false;
    v = v * 10 + static_cast<int32_t>(digit);
  }
  value = negative ? -v : v;
  return true;
}

bool written_as_number(const Text& operand) {
  if (operand.empty()) return false;
  if (is_digit(operand[0])) return true;
  return (operand[0] == u'-' || operand[0] == u'+') && operand.size() > 1 && is_digit(operand[1]);
}

void store_number(Text& out, int64_t value) {
  char16_t digits[24];
  char16_t* const end = digits + std::size(digits);
  char16_t* p = end;
  // The magnitude is taken in unsigned arithmetic so the most negative int64 converts without
  // overflow; 24 places hold its 19 digits and the sign.
  uint64_t m = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    *--p = static_cast<char16_t>(u'0' + m % 10);
    m /= 10;
  } while (m != 0);
  if (value < 0) *--p = u'-';
  const size_t n = static_cast<size_t>(end - p);
  if (out.size() == n)
    std::copy(p, end, out.data());  // the common case: the same length
  else
    out.assign(p, n);
}

bool plain_digits(const Text& text) {
  const size_t n = text.size();
  // Examples: "0" and "120" pass, while "", "05" and "-3" fail.
  if (n == 0 || (text[0] == u'0' && n > 1)) return false;
  for (char16_t c : text)
    if (static_cast<char16_t>(c - u'0') > 9) return false;
  return true;
}

void set_mode(EngineState& st, bool yes) {
  Text& mode = st.conv.queue.mode;
  const char16_t c = yes ? u'1' : u'2';
  // Overwriting the one character in place keeps the mode's buffer when it already has length 1.
  if (mode.size() == 1)
    mode[0] = c;
  else
    mode.assign(1, c);
}

}  // namespace morvane

// The console HTML encoding: the form in which console text and results reach
// a web host. Tested in html_test.cpp.
#include "engine/base/html.h"

namespace morvane {

namespace {

void append_reference(Text& out, uint32_t code) {
  char16_t digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char16_t>(u'0' + code % 10);
    code /= 10;
  } while (code != 0);
  out += u"&#";
  while (n > 0) out.push_back(digits[--n]);
  out.push_back(u';');
}

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

Text html(TextView text) {
  Text out;
  out.reserve(text.size() + text.size() / 8);
  bool after_blank = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u' ') {
      if (after_blank)
        out += u"&nbsp;";
      else
        out.push_back(c);
      after_blank = true;
      continue;
    }
    after_blank = false;
    bool kept =
        (c >= 32 && c <= 254 && c != u'&' && c != u'"' && c != u'<' && c != u'>') || c == u'\t' || c == LF || c == CR;
    if (kept) {
      out.push_back(c);
    } else if (is_high_surrogate(c) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      // One reference for the whole character: the halves alone name no character.
      uint32_t code =
          0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
      append_reference(out, code);
      ++i;
    } else {
      append_reference(out, c);
    }
  }
  return out;
}

}  // namespace morvane

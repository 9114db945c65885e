// Escape and Unescape: the escaped view of the element boxes and of the escape
// dialog's set. Codes are the escape character followed by two lower-case hex
// digits, or by n, t, r, z for LF, TAB, CR and NUL; the escape character itself is
// doubled. Tested in tests/escaping_qttest.cpp.
#include "escaping.h"

namespace quor {

namespace {

constexpr char16_t kNul = 0, kTab = 9, kLf = 10, kCr = 13;
const char kHexDigits[] = "0123456789abcdef";

bool IsLowerHexDigit(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); }

int HexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  return -1;
}

// Two characters read as one hexadecimal number, or -1.
int TwoHex(QChar a, QChar b) {
  const int hi = HexValue(a), lo = HexValue(b);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

bool IsCrLfAt(const QString& t, qsizetype i0) {  // 0-based index of the CR
  return i0 >= 0 && i0 + 1 < t.size() && t[i0] == QChar(kCr) && t[i0 + 1] == QChar(kLf);
}

}  // namespace

QString Escape(const QString& text, QString e, QString set, const QString& mode, qsizetype& cursor, int* counter,
               const EscapeNote& note) {
  if (cursor < 0) {
    if (note) note(QStringLiteral("Unexpected: escaping with cursor < 0 "));
    cursor = 0;
  } else if (cursor > text.size()) {
    if (note) note(QStringLiteral("Unexpected: escaping with cursor > len "));
    cursor = text.size();
  }
  if (text.contains(QChar(kNul)) && !set.contains(QChar(kNul))) set += QChar(kNul);
  if (e.isEmpty()) e = QStringLiteral("^");
  if (counter) *counter = 0;
  if (set.isEmpty()) return text;

  const QChar esc = e[0];
  const bool after_lf = mode == u"A" || mode == u"V" || mode == u"L";
  const bool after_lone_cr = mode == u"A" || mode == u"V" || mode == u"R";
  QString out;
  out.reserve(text.size() + text.size() / 4 + 8);
  qsizetype new_cursor = cursor == 0 ? 0 : -1;
  int count = 0;
  for (qsizetype k = 0; k < text.size(); ++k) {  // k is the 0-based index of position k+1
    const QChar c = text[k];
    if (c == esc) {
      out += esc;
      out += esc;
      ++count;
    } else if (!set.contains(c) || c.unicode() > 0xFF) {
      // Codes hold two hex digits, so characters above 255 always stand as they are.
      out += c;
    } else {
      ++count;
      out += esc;
      switch (c.unicode()) {
        case kLf: out += u'n'; break;
        case kTab: out += u't'; break;
        case kCr: out += u'r'; break;
        case kNul: out += u'z'; break;
        default: out += QChar(kHexDigits[c.unicode() / 16]); out += QChar(kHexDigits[c.unicode() % 16]);
      }
      const bool next_is_lf = k + 1 < text.size() && text[k + 1] == QChar(kLf);
      bool line_break = false;
      if (after_lf && c == QChar(kLf)) line_break = true;
      if (after_lone_cr && c == QChar(kCr) && !next_is_lf) line_break = true;
      if ((mode == u"R" || mode == u"RL") && k >= 1 && IsCrLfAt(text, k - 1)) line_break = true;
      if (line_break) out += QStringLiteral("\r\n");
    }
    if (k + 1 == cursor) new_cursor = out.size();
  }
  cursor = new_cursor < 0 ? out.size() : new_cursor;
  if (counter) *counter = count;
  return out;
}

QString Unescape(const QString& text, QString e, const QString& set, qsizetype& cursor, const EscapeNote& note) {
  if (cursor > text.size()) {
    if (note) note(QStringLiteral("Pos > len"));
    cursor = text.size();
  } else if (cursor < 0) {
    if (note) note(QStringLiteral("pos < 0"));
    cursor = 0;
  }
  if (e.isEmpty()) e = QStringLiteral("^");
  const QChar esc = e[0];
  const bool drop_lf = set.contains(QChar(kLf));
  const bool drop_cr = set.contains(QChar(kCr));
  QString out;
  out.reserve(text.size());
  qsizetype new_cursor = -1;
  qsizetype k = 0;
  const qsizetype n = text.size();
  // Records the cursor when it lies inside [from, to) of the escaped text.
  auto carry = [&](qsizetype from, qsizetype to) {
    if (new_cursor < 0 && cursor >= from && cursor < to) new_cursor = out.size();
  };
  while (k < n) {
    const QChar c = text[k];
    if (c != esc) {
      carry(k, k + 1);
      if (!((drop_lf && c == QChar(kLf)) || (drop_cr && c == QChar(kCr)))) out += c;
      ++k;
      continue;
    }
    if (k + 1 >= n) {  // an escape character at the very end stays
      carry(k, k + 1);
      out += esc;
      ++k;
      break;
    }
    const QChar d = text[k + 1];
    const qsizetype before = out.size();
    qsizetype width = 2;
    if (d == esc) {
      out += esc;
    } else if (d == u'r') {
      out += QChar(kCr);
    } else if (d == u'n') {
      out += QChar(kLf);
    } else if (d == u't') {
      out += QChar(kTab);
    } else if (d == u'z') {
      out += QChar(kNul);
    } else if (IsLowerHexDigit(d) || d == u'N') {
      // ^hh is the character of code hh; ^Nhh is the file byte hh as the file codec
      // keeps it (bytes 0x80 and above that are not UTF-8 stand as U+DC00 + byte).
      const qsizetype start = d == u'N' ? k + 2 : k + 1;
      width = start - k + 2;
      const int value = start + 1 < n ? TwoHex(text[start], text[start + 1]) : -1;
      if (value < 0) {
        const QString code = text.mid(k, width);
        if (note) note(QStringLiteral("invalid hexadecimal value: ") + code);
        carry(k, k + code.size());
        out += code;  // kept as typed, nothing is lost
        k += code.size();
        continue;
      }
      if (d == u'N' && value >= 0x80)
        out += QChar(char16_t(0xDC00 + value));
      else
        out += QChar(char16_t(value));
    } else {
      carry(k, k + 1);
      out += esc;
      out += d;
      k += 2;
      continue;
    }
    if (new_cursor < 0 && cursor == k) new_cursor = before;
    if (new_cursor < 0 && cursor > k && cursor < k + width) new_cursor = out.size();
    k += width;
  }
  cursor = new_cursor < 0 ? out.size() : new_cursor;
  return out;
}

QString EffectiveSet(const QString& stretch, const QString& set) {
  QString result = set;
  if (stretch.contains(QChar(kNul)) && !result.contains(QChar(kNul))) result += QChar(kNul);
  bool lone_cr = false, crlf = false, lone_lf = false;
  for (qsizetype k = 0; k < stretch.size(); ++k) {
    if (stretch[k] == QChar(kCr)) {
      if (k + 1 < stretch.size() && stretch[k + 1] == QChar(kLf)) {
        crlf = true;
        ++k;
      } else {
        lone_cr = true;
      }
    } else if (stretch[k] == QChar(kLf)) {
      lone_lf = true;
    }
  }
  const bool has_cr = lone_cr || crlf, has_lf = lone_lf || crlf;
  const bool one_escaped = (result.contains(QChar(kCr)) && has_lf) || (result.contains(QChar(kLf)) && has_cr);
  if (lone_cr || (crlf && lone_lf) || one_escaped) {
    if (!result.contains(QChar(kCr))) result += QChar(kCr);
    if (!result.contains(QChar(kLf))) result += QChar(kLf);
  }
  return result;
}

}  // namespace quor

// The cluster reader. A cluster is a run of parts joined by a separator; a
// part is bare text or a quoted text with escapes. Quoted texts are turned
// into the form that string-operand evaluation expects, and each part is
// qualified "p" (bare), "P" (final quoted text) or "V" (to be evaluated).
// Tested in cluster_test.cpp.
#include "engine/model/cluster.h"

#include "engine/base/errors.h"
#include "engine/model/engine_state.h"

namespace morvane {

namespace {

bool is_white(char16_t c) { return c == u' ' || c == u'\t' || c == CR || c == LF; }

// A configured character matches only when it is exactly one character long.
bool is_char(const Text& entry, char16_t c) { return entry.size() == 1 && entry[0] == c; }

// The escapes whose meaning belongs to string-operand evaluation: kept as
// written, and they mark the text for evaluation.
bool is_evaluated_escape(char16_t x) {
  switch (x) {
    case u'L':
    case u'U':
    case u'B':
    case u'E':
    case u'M':
    case u'S':
    case u'P':
    case u'I':
    case u'R':
    case u'w':
    case u'W':
    case u'f':
    case u'F':
    case u'g':
    case u'G':
    case u'c':
    case u's':
    case u'p':
    case u'H':
    case u'T':
    case u'D':
    case u'd':
    case u'h':
    case u'Z':
    case u'e':
    case u'?':
    case u'#': return true;
    default: return false;
  }
}

// The character whose code is the decimal number of up to three characters.
char16_t digit_escape(const Text& digits) {
  double value = 0;
  if (!reads_as_number(digits, value)) raise_error(kErrTypeMismatch, u"Type mismatch");
  int32_t code = to_whole_number(value);
  if (code < 0 || code > 255) raise_error(kErrInvalidCall, u"Invalid procedure call or argument");
  return static_cast<char16_t>(code);
}

}  // namespace

Text ParseQuotedText(EngineState& st, int32_t start, const Text& text, const Text& escape, const Text& index,
                     const Text& quote, int32_t& end, bool& needs_evaluation) {
  const int64_t L = static_cast<int64_t>(text.size());
  end = static_cast<int32_t>(L);
  needs_evaluation = false;
  // `plain` is the value when nothing needs evaluation: there a doubled escape
  // character stands for one. Both are built side by side, so that only the
  // pairs written as escapes collapse.
  Text value;
  Text plain;
  bool escape_pairs = false;
  if (start < 1 || start > L) return value;

  auto add = [&](const Text& t) {
    value += t;
    plain += t;
  };
  auto add_char = [&](char16_t c) {
    value.push_back(c);
    plain.push_back(c);
  };

  int64_t p = start;  // 1-based
  bool closed = false;
  while (p <= L) {
    yield_to_host(st);
    const char16_t c = text[p - 1];
    if (is_char(quote, c)) {
      if (p == L || text[p] != c) {
        end = static_cast<int32_t>(p);
        closed = true;
        break;
      }
      add_char(c);  // a doubled quote stands for one
      p += 2;
      continue;
    }
    if (is_char(index, c)) {
      // A variable reference: the name runs to a blank, a line break, a tab,
      // the quote character or the end.
      int64_t q = p + 1;
      while (q <= L) {
        char16_t n = text[q - 1];
        if (n == u' ' || n == CR || n == LF || n == u'\t' || is_char(quote, n)) break;
        ++q;
      }
      value += escape;
      value += index;
      value.append(text, static_cast<size_t>(p), static_cast<size_t>(q - p - 1));
      value.push_back(u' ');
      needs_evaluation = true;
      p = (q <= L && text[q - 1] == u' ') ? q + 1 : q;
      continue;
    }
    if (is_char(escape, c)) {
      if (p == L) {  // nothing follows: the escape character is dropped
        p += 2;
        continue;
      }
      const char16_t x = text[p];
      p += 2;
      if (x >= u'0' && x <= u'9') {
        add_char(digit_escape(text.substr(static_cast<size_t>(p - 2), 3)));
        p += 2;
        continue;
      }
      if (x == c) {
        value += escape;
        value += escape;
        plain += escape;
        escape_pairs = true;
        continue;
      }
      if (is_char(index, x)) {
        add(index);
        continue;
      }
      switch (x) {
        case u'_': add(u"&nbsp;"); continue;
        case u'>': add(u"&gt;"); continue;
        case u'<': add(u"&lt;"); continue;
        case u'"': add(u"&#34;"); continue;
        case u'&': add(u"&amp;"); continue;
        case u'|': add(u"<br />"); continue;
        case u'/': add(u"<br />\r\n"); continue;
        case u'l': add(CRLF); continue;
        case u'r': add_char(CR); continue;
        case u'n': add_char(LF); continue;
        case u't': add_char(u'\t'); continue;
        case u'z': add_char(u'\0'); continue;
        case u'N': add(u"\n\n"); continue;
        default: break;
      }
      if (is_evaluated_escape(x)) {
        add(escape);
        add_char(x);
        needs_evaluation = true;
        continue;
      }
      add_char(x);
      continue;
    }
    add_char(c);
    ++p;
  }
  if (!closed && &text == &st.conv.current_text && st.conv.open_quote_at == 0) st.conv.open_quote_at = start;
  if (!needs_evaluation && escape_pairs) return plain;
  return value;
}

Cluster ParseCluster(EngineState& st, int32_t& position, const Text& text, const Text& separator, const Text& quote,
                     const Text& escape, const Text& index) {
  Cluster cl;
  const int64_t L = static_cast<int64_t>(text.size());
  int64_t p = position;
  if (p < 1 || p > L || is_white(text[p - 1])) return cl;

  std::vector<Text>& parts = cl.parts;
  std::vector<Text>& kinds = cl.kinds;
  int32_t count = 0;
  auto add_part = [&](Text part, const char16_t* kind) {
    ++count;
    if (static_cast<size_t>(count) < parts.size()) {
      parts[count] = std::move(part);
      kinds[count] = kind;
    } else {
      parts.push_back(std::move(part));
      kinds.emplace_back(kind);
    }
  };

  try {
    for (;;) {
      yield_to_host(st);
      if (p > L) {  // a separator ended the text
        add_part(Text(), u"p");
        p = L + 1;
        break;
      }
      if (!is_char(quote, text[p - 1])) {
        // A bare part: up to the separator, or to white space met before it.
        size_t sep = separator.empty() ? Text::npos : text.find(separator, static_cast<size_t>(p - 1));
        int64_t e = sep == Text::npos ? L + 1 : static_cast<int64_t>(sep) + 1;
        int64_t w = p;
        while (w < e && !is_white(text[w - 1])) ++w;
        const bool white_ended = w < e;
        if (white_ended) e = w;
        add_part(text.substr(static_cast<size_t>(p - 1), static_cast<size_t>(e - p)), u"p");
        if (white_ended) {
          p = e;
          break;
        }
        if (e > L) {
          p = L + 1;
          break;
        }
        p = e + static_cast<int64_t>(separator.size());
        continue;
      }
      // A quoted part.
      int32_t close = 0;
      bool evaluate = false;
      Text value = ParseQuotedText(st, static_cast<int32_t>(p + 1), text, escape, index, quote, close, evaluate);
      add_part(std::move(value), evaluate ? u"V" : u"P");
      p = static_cast<int64_t>(close) + 1;
      if (!separator.empty() && p <= L && text.compare(static_cast<size_t>(p - 1), separator.size(), separator) == 0) {
        p += static_cast<int64_t>(separator.size());
        continue;
      }
      break;
    }
  } catch (...) {
    const CaughtError e = current_error();
    st.conv.kept_error_number = e.number;
    st.conv.kept_error_description = e.description + CRLF + u"when parsing Cluster.";
    raise_error(st.conv.kept_error_number, st.conv.kept_error_description);
  }

  cl.count = count;
  position = static_cast<int32_t>(p);
  return cl;
}

Cluster ReadCluster(EngineState& st) {
  const SchemaAlphabet& a = st.schema.alphabet();
  return ParseCluster(st, st.conv.position, st.conv.current_text, a.cluster_separator, a.string_quote, a.text_escape,
                      a.variable_mark);
}

}  // namespace morvane

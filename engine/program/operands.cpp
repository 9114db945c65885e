// String operands: a schema text with inline escapes (variables, disk
// variables, a few literal characters) and at most one operator, which takes
// the rest of the operand and evaluates its parts again. Text between escapes
// is copied in stretches; the value of a variable is appended without a copy.
// Tested in operands_test.cpp.
#include "engine/program/operands.h"

#include <algorithm>

#include "engine/base/errors.h"
#include "engine/model/engine_state.h"
#include "engine/base/limits.h"
#include "engine/program/variables.h"
#include "morvane/disk_variables.h"

namespace morvane {

namespace {

constexpr size_t npos = TextView::npos;

// Declared ahead because the operators below evaluate their parts through it, and it calls them in
// turn.
void evaluate_into(EngineState& st, TextView s, Text& out);

Text evaluate(EngineState& st, TextView s) {
  Text r;
  evaluate_into(st, s, r);
  return r;
}

// Counts the nesting of evaluations so that an operand that keeps re-entering
// itself (through a variable's value) ends in an error instead of the stack.
struct NestingGuard {
  // Refers to the depth counter in the engine state, so all nested evaluations on that state share
  // it. The limit is checked before incrementing, and the destructor decrements also when an error
  // unwinds the stack.
  int32_t& depth;
  explicit NestingGuard(EngineState& st) : depth(st.conv.vars.operand_depth) {
    if (depth >= kMaxOperandNesting)
      raise_text_error(u"String operand nested deeper than " + num(kMaxOperandNesting) + u" levels.");
    ++depth;
  }
  ~NestingGuard() { --depth; }
};

// An empty part counts as not held, so an empty escape never makes a part be evaluated.
bool holds(TextView s, TextView part) { return !part.empty() && s.find(part) != npos; }

bool is_blank_or_tab(char16_t c) { return c == u' ' || c == u'\t'; }
bool is_blank_tab_or_break(char16_t c) { return is_blank_or_tab(c) || c == CR || c == LF; }

template <typename Pred>
TextView trim_left(TextView s, Pred drop) {
  size_t i = 0;
  while (i < s.size() && drop(s[i])) ++i;
  return s.substr(i);
}

template <typename Pred>
TextView trim_right(TextView s, Pred drop) {
  size_t n = s.size();
  while (n > 0 && drop(s[n - 1])) --n;
  return s.substr(0, n);
}

// Only spaces are trimmed here, not tabs.
TextView trim_blanks(TextView s) {
  auto blank = [](char16_t c) { return c == u' '; };
  return trim_right(trim_left(s, blank), blank);
}

// A whole number written in a substring or padding parameter.
int32_t parameter_number(const Text& text) {
  // A text that does not read as a number raises Type mismatch; one that does is turned into a
  // whole number by to_whole_number.
  double d = 0;
  if (!reads_as_number(text, d)) raise_error(kErrTypeMismatch, u"Type mismatch");
  return to_whole_number(d);
}

[[noreturn]] void raise_invalid_argument() { raise_error(kErrInvalidCall, u"Invalid procedure call or argument"); }

void replace_all_into(TextView subject, TextView searchee, TextView replacement, Text& out) {
  size_t p = 0;
  // Matches are found left to right without overlap: subject "aaa", searchee "aa", replacement "b"
  // gives "ba". An empty searchee would never advance p, which op_replace rules out before
  // calling.
  for (size_t k; (k = subject.find(searchee, p)) != npos; p = k + searchee.size()) {
    out.append(subject.substr(p, k - p));
    out.append(replacement);
  }
  out.append(subject.substr(p));
}

// The inverse of UnescapeText with a backslash escape: backslash doubled, NUL as \z, CR LF as \l,
// a lone CR as \r, a lone LF as \n.
void display_encode_into(TextView s, Text& out) {
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    switch (c) {
      case u'\\': out += u"\\\\"; break;
      case 0: out += u"\\z"; break;
      case CR:
        if (i + 1 < s.size() && s[i + 1] == LF) {
          out += u"\\l";
          ++i;
        } else {
          out += u"\\r";
        }
        break;
      case LF: out += u"\\n"; break;
      default: out += c;
    }
  }
}

// Besides &, < and >, this also escapes the double quote.
void html_escape_into(TextView s, Text& out) {
  for (char16_t c : s) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'>': out += u"&gt;"; break;
      case u'<': out += u"&lt;"; break;
      case u'"': out += u"&#34;"; break;
      default: out += c;
    }
  }
}

// --- operators -------------------------------------------------------------
// Each gets the operand `s`, the position `e` of its escape character and the
// remainder R after the operator letter, and appends its output.

// \R searchee "." replacement "," subject
void op_replace(EngineState& st, TextView s, size_t e, TextView r, Text& out) {
  const Text& esc = st.schema.alphabet().text_escape;
  // The dot must lie before the first comma of the remainder, so searchee and replacement cannot
  // hold a comma while the subject may. Example: "\Rb.x,abc" gives "axc". On bad syntax, the
  // message and the operand from its escape onward are output, and no error is raised.
  size_t comma = r.find(u',');
  size_t dot = comma == npos ? npos : r.substr(0, comma).find(u'.');
  if (dot == npos) {
    out += u"Incorrect operator \\R syntax: " + CRLF;
    out.append(s.substr(e));
    return;
  }
  TextView search_part = r.substr(0, dot);
  TextView replacement_part = r.substr(dot + 1, comma - dot - 1);
  // Search and replacement parts are evaluated only when they contain the escape; otherwise they
  // are used as written.
  Text searchee = holds(search_part, esc) ? evaluate(st, search_part) : Text(search_part);
  Text replacement = holds(replacement_part, esc) ? evaluate(st, replacement_part) : Text(replacement_part);
  if (searchee.empty()) {
    out += u"Incorrect operator \\R syntax: " + CRLF + u"Empty searchee:" + CRLF;
    out.append(s.substr(e));
    return;
  }
  Text subject = evaluate(st, r.substr(comma + 1));
  replace_all_into(subject, searchee, replacement, out);
}

// \? A "," B "," T "," F ["," rest]
void op_choose(EngineState& st, TextView s, size_t e, TextView r, Text& out) {
  auto missed = [&](const char16_t* which, TextView from) {
    raise_text_error(u"Incorrect operators \\? \\! syntax: missed " + Text(which) + CRLF + Text(from.substr(0, 200)));
  };
  // Commas are found in the raw remainder before any part is evaluated, so a comma that belongs to
  // a value must come from an escape such as \c. Example: "\?x,x,yes,no" gives "yes".
  size_t c1 = r.find(u',');
  if (c1 == npos) missed(u"first comma ", s.substr(e));
  size_t c2 = r.find(u',', c1 + 1);
  if (c2 == npos) missed(u"second comma ", r.substr(c1));
  size_t c3 = r.find(u',', c2 + 1);
  if (c3 == npos) missed(u"third comma ", r.substr(c2));
  size_t c4 = r.find(u',', c3 + 1);
  Text a = evaluate(st, r.substr(0, c1));
  Text b = evaluate(st, r.substr(c1 + 1, c2 - c1 - 1));
  if (a == b)
    evaluate_into(st, r.substr(c2 + 1, c3 - c2 - 1), out);
  else
    evaluate_into(st, r.substr(c3 + 1, c4 == npos ? npos : c4 - c3 - 1), out);
  // Whatever follows a fourth comma is evaluated and appended whichever branch was taken.
  if (c4 != npos) evaluate_into(st, r.substr(c4 + 1), out);
}

// \# X ["," rest]: X evaluated twice, so escapes held in a value expand.
void op_twice(EngineState& st, TextView r, Text& out) {
  size_t c1 = r.find(u',');
  // With no comma, substr(0, npos) takes the whole remainder as X. Evaluating the result again
  // expands escapes that a variable's value held.
  Text once = evaluate(st, r.substr(0, c1));
  evaluate_into(st, once, out);
  if (c1 != npos) evaluate_into(st, r.substr(c1 + 1), out);
}

// \B, \E, \M: n ["." m] "," subject
void op_substring(EngineState& st, char16_t which, TextView r, Text& out) {
  size_t c1 = r.find(u',');
  // Without a comma the operator outputs nothing.
  if (c1 == npos) return;
  TextView params = r.substr(0, c1);
  size_t dot = params.find(u'.');
  Text n_text = evaluate(st, params.substr(0, dot));
  Text m_text = dot == npos ? Text() : evaluate(st, params.substr(dot + 1));
  st.conv.step_text = u"parsing substrings parameters: " + Text(params);
  int32_t n = parameter_number(n_text);
  int32_t m = dot == npos ? -1 : parameter_number(m_text);
  Text subject = evaluate(st, r.substr(c1 + 1));
  TextView sv = subject;
  // B keeps the first n characters, E the last n (all of them when n exceeds the length), and M
  // takes m characters from the 1-based position n, or all the rest without m. Example:
  // "\M2.3,abcdef" gives "bcd".
  switch (which) {
    case u'B':
      if (n < 0) raise_invalid_argument();
      out.append(sv.substr(0, static_cast<size_t>(n)));
      break;
    case u'E':
      if (n < 0) raise_invalid_argument();
      out.append(sv.substr(sv.size() - std::min(sv.size(), static_cast<size_t>(n))));
      break;
    default:  // 'M'
      if (n < 1 || (dot != npos && m < 0)) raise_invalid_argument();
      // A start past the end gives nothing rather than an error.
      if (static_cast<size_t>(n) <= sv.size())
        out.append(sv.substr(static_cast<size_t>(n) - 1, dot == npos ? npos : static_cast<size_t>(m)));
      break;
  }
}

// \e n ["." fill] "," subject
void op_pad(EngineState& st, TextView r, Text& out) {
  size_t c1 = r.find(u',');
  TextView params = r.substr(0, c1);
  size_t dot = params.find(u'.');
  Text n_text = evaluate(st, params.substr(0, dot));
  // The fill defaults to one space.
  Text fill = dot == npos ? Text(u" ") : evaluate(st, params.substr(dot + 1));
  st.conv.step_text = u"parsing substrings parameters: " + Text(params);
  int32_t n = parameter_number(n_text);
  if (n < 0) raise_invalid_argument();
  // The product is formed in long long so that n times the fill length cannot overflow before the
  // check against kMaxPaddingLength, which also bounds the reserve. Example: "\e3.ab,x" gives
  // "abababx".
  if (static_cast<long long>(n) * static_cast<long long>(fill.size()) > kMaxPaddingLength) raise_invalid_argument();
  out.reserve(out.size() + static_cast<size_t>(n) * fill.size());
  for (int32_t i = 0; i < n; ++i) out += fill;
  // Without a comma, params was the whole remainder, and nothing follows the padding.
  if (c1 != npos) evaluate_into(st, r.substr(c1 + 1), out);
}

// \P, \I needle "," haystack
void op_position(EngineState& st, bool last, TextView r, Text& out) {
  size_t c1 = r.find(u',');
  if (c1 == npos || c1 == 0)
    raise_text_error(u"No comma after \\P shortcut or parameter to search is empty: " + CRLF + Text(r.substr(0, 100)));
  Text needle = evaluate(st, r.substr(0, c1));
  Text haystack = evaluate(st, r.substr(c1 + 1));
  // Positions are 1-based and 0 means not found. An empty haystack gives 0; an empty needle gives
  // 1 for \P and the haystack length for \I. Example: "b" in "abcb" is 2 for \P and 4 for \I.
  long long at = 0;
  if (!haystack.empty()) {
    if (needle.empty()) {
      at = last ? static_cast<long long>(haystack.size()) : 1;
    } else {
      size_t k = last ? haystack.rfind(needle) : haystack.find(needle);
      at = k == npos ? 0 : static_cast<long long>(k) + 1;
    }
  }
  out += num(at);
}

// Operators taking the whole remainder as one evaluated text X.
bool op_on_whole(EngineState& st, char16_t c, TextView r, Text& out) {
  // The first switch only filters letters, so any other letter returns false before the remainder
  // is evaluated.
  switch (c) {
    case u'S':
    case u'D':
    case u'd':
    case u'f':
    case u'F':
    case u'g':
    case u'G':
    case u'w':
    case u'W':
    case u'L':
    case u'U':
    case u'H':
    case u'h':
    case u'Z': break;
    default: return false;
  }
  Text x = evaluate(st, r);
  TextView v = x;
  switch (c) {
    // The length counts UTF-16 code units.
    case u'S': out += num(static_cast<long long>(x.size())); break;
    case u'D': display_encode_into(x, out); break;
    case u'd': out += UnescapeText(st, x, u"\\"); break;
    case u'f': out.append(trim_left(v, is_blank_or_tab)); break;
    case u'F': out.append(trim_left(v, is_blank_tab_or_break)); break;
    case u'g': out.append(trim_right(v, is_blank_or_tab)); break;
    case u'G': out.append(trim_right(v, is_blank_tab_or_break)); break;
    case u'w': out.append(trim_right(trim_left(v, is_blank_or_tab), is_blank_or_tab)); break;
    case u'W': out.append(trim_right(trim_left(v, is_blank_tab_or_break), is_blank_tab_or_break)); break;
    case u'L': out += lower(x); break;
    case u'U': out += upper(x); break;
    case u'H': out += ReversedText(x); break;
    case u'h': html_escape_into(x, out); break;
    case u'Z':
      // Only NUL is escaped here; backslashes and line breaks stay as they are.
      for (char16_t ch : x) {
        if (ch == 0)
          out += u"\\z";
        else
          out += ch;
      }
      break;
    default: break;
  }
  return true;
}

void evaluate_into(EngineState& st, TextView s, Text& out) {
  // With no escape character defined, the operand is copied as written.
  const Text& esc = st.schema.alphabet().text_escape;
  if (s.empty()) return;
  if (esc.empty()) {
    out.append(s);
    return;
  }
  // The guard is made only past the empty checks, so those paths do not count toward the nesting
  // limit.
  NestingGuard guard(st);
  const Text& index_char = st.schema.alphabet().variable_mark;
  const size_t L = s.size();
  size_t p = 0;
  while (p < L) {
    size_t e = s.find(esc, p);
    if (e == npos) {
      out.append(s.substr(p));
      return;
    }
    out.append(s.substr(p, e - p));
    size_t cp = e + esc.size();  // the character after the escape
    if (cp >= L) return;         // a lone escape at the end is dropped
    TextView after = s.substr(cp);
    char16_t c = s[cp];
    // The variable mark is checked before the doubled escape, so escape plus mark always starts a
    // variable name. The name is trimmed of spaces, and AppendVariable adds its value straight to
    // out.
    if (!index_char.empty() && after.starts_with(index_char)) {
      // \$name: a schema variable; the name runs to the next blank, which is consumed.
      size_t ns = cp + index_char.size();
      size_t b = s.find(u' ', ns);
      TextView name = trim_blanks(s.substr(ns, b == npos ? npos : b - ns));
      AppendVariable(st, name, out);
      p = b == npos ? L : b + 1;
      continue;
    }
    // A doubled escape stands for one literal escape.
    if (after.starts_with(esc)) {
      out += esc;
      p = cp + esc.size();
      continue;
    }
    switch (c) {
      case u'T': {
        // \Txxname: a disk variable; the two characters after T are skipped unread.
        size_t ns = std::min(cp + 3, L);
        size_t b = s.find(u' ', ns);
        Text name(s.substr(ns, b == npos ? npos : b - ns));
        // With no host disk set, the name is still consumed but nothing is output.
        if (st.host.disk) out += st.host.disk->GetVar(name);
        p = b == npos ? L : b + 1;
        continue;
      }
      case u'c':
        out += u',';
        p = cp + 1;
        continue;
      case u's':
        out += u' ';
        p = cp + 1;
        continue;
      case u'p':
        out += u'.';
        p = cp + 1;
        continue;
      default: break;
    }
    // Operators take everything after their letter.
    TextView r = s.substr(cp + 1);
    // Each operator ends the whole evaluation, since it has consumed the rest of s.
    switch (c) {
      case u'R': op_replace(st, s, e, r, out); return;
      case u'?': op_choose(st, s, e, r, out); return;
      case u'#': op_twice(st, r, out); return;
      case u'B':
      case u'E':
      case u'M': op_substring(st, c, r, out); return;
      case u'e': op_pad(st, r, out); return;
      case u'P': op_position(st, false, r, out); return;
      case u'I': op_position(st, true, r, out); return;
      default: break;
    }
    if (op_on_whole(st, c, r, out)) return;
    // Any other letter after the escape is an error.
    raise_text_error(u"Unexpected character '" + Text(1, c) + u"' after escape character " + esc);
  }
}

}  // namespace

// Reversal turns each high-low surrogate pair into low-high; the loop swaps such pairs back and
// steps past them. Example: D83D DE00 reversed is DE00 D83D, which is swapped back to D83D DE00.
Text ReversedText(TextView text) {
  Text out(text.rbegin(), text.rend());
  // Keep surrogate pairs in their order so that characters outside the BMP survive.
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] >= 0xDC00 && out[i] <= 0xDFFF && out[i + 1] >= 0xD800 && out[i + 1] <= 0xDBFF) {
      std::swap(out[i], out[i + 1]);
      ++i;
    }
  }
  return out;
}

Text EvaluateOperand(EngineState& st, const Text& text) {
  const Text& esc = st.schema.alphabet().text_escape;
  // An operand without the escape is returned unchanged, skipping evaluation and the nesting
  // guard.
  if (esc.empty() || text.find(esc) == Text::npos) return text;
  Text out;
  out.reserve(text.size());
  evaluate_into(st, text, out);
  return out;
}

Text UnescapeText(EngineState&, const Text& text, const Text& esc) {
  if (esc.empty()) return text;
  Text out;
  out.reserve(text.size());
  size_t p = 0;
  for (size_t e; (e = text.find(esc, p)) != Text::npos;) {
    out.append(text, p, e - p);
    size_t cp = e + esc.size();
    // p is set past the letter before the checks, so a lone escape at the end leaves p beyond the
    // text and nothing more is appended.
    p = cp + 1;
    if (cp >= text.size()) break;
    if (TextView(text).substr(cp).starts_with(esc)) {
      out += esc;
      p = cp + esc.size();
      continue;
    }
    // Example with a backslash escape: a, backslash, n, b becomes a, a line feed and b.
    switch (text[cp]) {
      case u'z': out += char16_t{0}; break;
      case u'l': out += CRLF; break;
      case u'r': out += CR; break;
      case u'n': out += LF; break;
      default: break;  // both characters are dropped
    }
  }
  if (p < text.size()) out.append(text, p, Text::npos);
  return out;
}

}  // namespace morvane

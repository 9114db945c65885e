// Internal header of the morvane engine, private to the tokenizer and the
// dialog's plain steps: reading a token's text, type and case from the
// current text. Inline, so that the plain steps read a token without a call.
#pragma once

#include <algorithm>

#include "engine/model/output.h"
#include "engine/model/engine_state.h"
#include "engine/runtime/nest_view.h"
#include "engine/runtime/runtime_cache.h"
#include "engine/runtime/runtime_calls.h"
#include "engine/runtime/word_run.h"

// Internal to the library: calls from inside it bind directly, never through the PLT.
#pragma GCC visibility push(hidden)

namespace morvane::token_reading {

using namespace std::literals;

inline constexpr int32_t kYieldStride = 1 << 16;  ///< characters scanned between two yields

// Whether a case mode changes a token: "U" (upper) or "L" (lower).
inline bool changes_case(const Text& mode) {
  return mode.size() == 1 && (mode[0] == u'U' || mode[0] == u'u' || mode[0] == u'L' || mode[0] == u'l');
}

// Case folding of a produced token: "U" upper, "L" lower, anything else none.
inline void fold_token(Text& t, const Text& mode) {
  if (mode.size() != 1) return;
  if (mode[0] == u'U' || mode[0] == u'u') {
    for (auto& ch : t) ch = upper_char(ch);
  } else if (mode[0] == u'L' || mode[0] == u'l') {
    for (auto& ch : t) ch = lower_char(ch);
  }
}

// Does `sep` (already folded) stand in `text` at 0-based offset p?
inline bool separator_at(const RuntimeCache& c, bool exact, const Text& text, size_t p, TextView sep) {
  if (text.size() - p < sep.size()) return false;
  if (exact) return TextView(text).substr(p, sep.size()) == sep;
  for (size_t j = 0; j < sep.size(); ++j)
    if (fold_unit(c, text[p + j]) != sep[j]) return false;
  return true;
}

// Sets a short type code, in place when the old one has its length.
// (Use set_type for the token's own type.)
template <size_t N>
inline void set_code(Text& to, const char16_t (&code)[N]) {
  constexpr size_t n = N - 1;
  if (to.size() == n) {
    for (size_t k = 0; k < n; ++k) to[k] = code[k];
    return;
  }
  to.assign(code, n);
}

// Tries the fixed separators of a view through the first-character dispatch
// at 0-based p; returns the matched length or 0.
[[gnu::always_inline]] inline size_t fixed_separator_at(const NestView& view, const RuntimeCache& cache, bool exact,
                                                        const Text& text, size_t p) {
  const auto* cands = view.first_candidates(exact ? text[p] : fold_unit(cache, text[p]));
  if (!cands) return 0;
  for (int32_t idx : *cands) {
    const Text& sep = view.separators[idx].text;
    // The candidates are indexed by their first character, so a
    // one-character candidate is already proven to stand at p.
    if (sep.size() == 1) return 1;
    if (separator_at(cache, exact, text, p, sep)) return sep.size();
  }
  return 0;
}

template <size_t N>
inline void set_type(TokenRecord& tok, const char16_t (&code)[N]) {
  set_code(tok.type, code);
  tok.type_pending = false;
}

// The class of a word: "k" when the keyword index holds it (`keyword` then
// points at its entry), else "w", or "n" and "id" when numbers are told apart.
[[gnu::always_inline]] inline TypeClass word_class(const EngineOptions& o, RuntimeCache& cache, TextView word,
                                                   const std::pair<Text, int32_t>** keyword = nullptr) {
  const bool exact = o.keyword_case_sensitive;
  const char16_t first = exact ? word.front() : fold_unit(cache, word.front());
  const char16_t last = exact ? word.back() : fold_unit(cache, word.back());
  if (!cache.keywords.empty() && cache.may_be_keyword(word.size(), first, last)) {
    if (const auto* it = cache.keywords.find(comparison_key(cache, word, !o.keyword_case_sensitive))) {
      if (keyword) *keyword = it;
      return TypeClass::k;
    }
  }
  if (!o.recognize_numbers) return TypeClass::w;
  return word[0] >= u'0' && word[0] <= u'9' ? TypeClass::n : TypeClass::id;
}

// Sets the token's type to the code of a word or separator class.
inline void set_type_of(TokenRecord& tok, TypeClass cls) {
  switch (cls) {
    case TypeClass::k: set_code(tok.type, u"k"); break;
    case TypeClass::w: set_code(tok.type, u"w"); break;
    case TypeClass::n: set_code(tok.type, u"n"); break;
    case TypeClass::id: set_code(tok.type, u"id"); break;
    default: set_code(tok.type, u"s"); break;
  }
  tok.type_pending = false;
}

// A word from 0-based `from` up to `to` (exclusive).
[[gnu::always_inline]] inline void read_word(EngineState& st, RuntimeCache& cache, size_t from, size_t to) {
  TokenRecord& tok = st.conv.token;
  const EngineOptions& o = st.schema.options();
  // The token is empty here.
  if (to - from == 1)
    tok.token.push_back(st.conv.current_text[from]);
  else
    tok.token.append(st.conv.current_text.data() + from, to - from);
  const bool debug = st.host.control.debug;
  if (debug) trace(st, u"TZ: WORD=`" + tok.token + u"`");
  const std::pair<Text, int32_t>* keyword = nullptr;
  const TypeClass cls = word_class(o, cache, tok.token, &keyword);
  // The type is set once, to its final code.
  set_type_of(tok, cls);
  switch (cls) {
    case TypeClass::k:
      if (debug) trace(st, u"TZ: KEYWORD=`" + keyword->first + u"`");
      fold_token(tok.token, o.tz_keyword_case);
      break;
    case TypeClass::w: fold_token(tok.token, o.tz_word_case); break;
    case TypeClass::id: fold_token(tok.token, o.tz_id_case); break;
    default: break;
  }
  st.conv.position = static_cast<int32_t>(to) + 1;
  tok.eot_count = 0;
}

// A separator of `length` characters at 0-based `from` (token and separator
// empty here); the position is moved by the caller.
[[gnu::always_inline]] inline void read_separator(EngineState& st, size_t from, size_t length) {
  TokenRecord& tok = st.conv.token;
  const Text& text = st.conv.current_text;
  if (length == 1) {
    tok.separator.push_back(text[from]);
    tok.token.push_back(text[from]);
  } else {
    tok.separator.assign(text, from, length);
    tok.token = tok.separator;
  }
  fold_token(tok.token, st.schema.options().tz_separator_case);
  set_type(tok, u"s");
  tok.eot_count = 0;
}

/// Where a plain scan found the next token: a word [from, to), or a
/// separator of `length` characters at `from` (to is then from + length).
struct PlainSpan {
  size_t from = 0;
  size_t to = 0;
  size_t length = 0;  ///< 0 for a word
};

/// The options a plain scan reads, taken once for many tokens.
struct ScanOptions {
  bool exact;    ///< separators compare case-sensitively
  bool strings;  ///< a quote starts a string
  bool native;   ///< characters below 33 separate
  explicit ScanOptions(const EngineOptions& o)
      : exact(o.separator_case_sensitive), strings(o.recognize_strings), native(o.native_separators) {}
};

// Finds the token a plain scan reads from 1-based `position` of `text`;
// false when the general tokenizer is needed: a string, the end of the text,
// a scan long enough to yield to the host. Changes nothing.
// `runs` is ascii_run_outside, or a callable that answers as it does.
template <class Runs = AsciiRuns>
[[gnu::always_inline]] inline bool scan_plain_token(const Text& text, const ScanOptions& options, const NestView& view,
                                                    const RuntimeCache& cache, size_t position, PlainSpan& span,
                                                    Runs runs = Runs()) {
  const char16_t* t = text.data();
  const size_t L = text.size();
  const bool exact = options.exact;
  const bool strings = options.strings;
  const bool native = options.native;
  size_t from = position - 1;
  const size_t limit = std::min(L, from + kYieldStride);
  size_t p = from;
  size_t length = 0;  // a separator's length when the token is one
  const uint8_t* low = view.stop_low.data();
  // Native separators before the token are skipped at once: the first
  // without a branch (most tokens follow one blank or none, and a loop's
  // exit would mispredict between the two), any more in a loop. (t[L] is the
  // text's terminating unit, so the unit at `from` may be read.)
  {
    const char16_t c = t[from];
    from += static_cast<size_t>((from < limit) & (view.skip_low[c & 255] != 0) & (c < 256));
  }
  while (from < limit && view.skip_low[t[from] & 255] && t[from] < 256) ++from;
  if (from >= L) return false;  // the end of the text
  p = from;
  // Most tokens are told by their first character: a one-character separator,
  // or a short word that a one-character or native separator ends. Anything
  // else goes on in the general scan below, from where this one stopped.
  if (const char16_t c0 = t[from]; from < limit && c0 < 256) {
    if (low[c0] == kStopOneSeparator) {
      length = 1;
      goto found;
    }
    if (low[c0] == 0) {
      // A block at a time even for a short word: a loop of characters
      // mispredicts the end of nearly every word. The block stops at any
      // unit from U+0080 on too, which the general scan below looks at.
      p = from + 1 + runs(t + from + 1, limit - from - 1, view.ascii_stops);
      if (p < limit && t[p] < 256 && low[t[p]] >= kStopOneSeparator) goto found;
    }
  }
  for (;;) {
    // The run of characters that cannot end a word: one by one for a short
    // word, then in blocks.
    const size_t near = std::min(limit, p + 8);
    while (p < near && !view.may_stop_fast(t[p])) ++p;
    if (p == near && near < limit) p = skip_to_possible_stop(view, t, p, limit);
    if (p == limit) {
      if (limit < L) return false;  // the general tokenizer yields on the way
      break;
    }
    const char16_t ch = t[p];
    if (strings && ch == u'"') {
      if (p == from) return false;  // a string
      break;
    }
    const size_t sep = fixed_separator_at(view, cache, exact, text, p);
    if (sep > 0) {
      if (p == from) length = sep;
      break;
    }
    if (native && ch < 33) {
      if (p > from) break;
      // A native separator is skipped; the token starts after it.
      from = ++p;
      if (from >= L) return false;  // the end of the text
      continue;
    }
    ++p;
  }
found:
  span.from = from;
  span.length = length;
  span.to = length == 0 ? p : from + length;
  return true;
}

// The token of a plain scan; false (nothing changed) when the general
// tokenizer is needed (see scan_plain_token).
[[gnu::always_inline]] inline bool plain_token_body(EngineState& st, const NestView& view) {
  RuntimeCache& cache = *st.schema.indexes.cache;  // validated with the view
  PlainSpan span;
  if (!scan_plain_token(st.conv.current_text, ScanOptions(st.schema.options()), view, cache,
                        static_cast<size_t>(st.conv.position), span))
    return false;
  TokenRecord& tok = st.conv.token;
  tok.start = st.conv.position;
  tok.token.clear();
  tok.separator.clear();
  tok.type_pending = true;
  if (span.length == 0) {
    read_word(st, cache, span.from, span.to);
  } else {
    st.conv.position = static_cast<int32_t>(span.to) + 1;
    read_separator(st, span.from, span.length);
  }
  st.schema.indexes.token_view = &view;
  return true;
}

}  // namespace morvane::token_reading

namespace morvane {

/// What read_plain_token_in did.
enum class PlainRead : uint8_t {
  none,    ///< nothing changed: the general tokenizer must read the token
  read,    ///< the token was read
  failed,  ///< an error was reported as the tokenizer reports it
};

/// FindToken(st, "", false) by a plain scan, in a view just validated for
/// the current nest (without evaluated separators), when plain_token_possible:
/// none when the token needs the general tokenizer (a string, the end of the
/// text, a scan long enough to yield to the host). After `read` the view is
/// left for the recognition that follows.
[[gnu::always_inline]] inline PlainRead read_plain_token_in(EngineState& st, const NestView& view) {
  st.schema.indexes.token_view = nullptr;
  try {
    return token_reading::plain_token_body(st, view) ? PlainRead::read : PlainRead::none;
  } catch (...) {
    TokenRecord& tok = st.conv.token;
    if (tok.type_pending) {
      tok.type.clear();
      tok.type_pending = false;
    }
    st.schema.indexes.token_view = nullptr;
    runtime_calls::error_report(st, st.conv.step_text, u"Find Token");
    return PlainRead::failed;
  }
}

}  // namespace morvane

#pragma GCC visibility pop

// The tokenizer, FindToken: reads the next token of the current text. Quoted
// strings, native separators (codes below 33) and the separator patterns
// active in the current nest end words; the first active separator in
// statement order that matches wins, not the longest. Words equal to a
// keyword pattern become keywords; case folding follows the tz_* options.
//
// The scan uses the indexes of runtime_cache.h: a bit per character that may
// end a word and a first-character dispatch over the fixed separators. When
// debug is on, or a separator pattern is evaluated when used, the separators
// are tried as a list built at the first position of the call, in statement
// order, so that traces and evaluations happen exactly in that order.
// Tested in tokenizer_test.cpp against a reference that walks the tables.
#include "engine/runtime/tokenizer.h"

#include <algorithm>
#include <exception>

#include "engine/diagnostics/errors.h"
#include "engine/diagnostics/output.h"
#include "engine/object/engine_state.h"
#include "engine/runtime/nest_view.h"
#include "engine/runtime/runtime_cache.h"
#include "engine/runtime/runtime_calls.h"

namespace morvane {

using namespace std::literals;

namespace {

constexpr int32_t kYieldStride = 1 << 16;  // characters scanned between two yields

enum class Stop { none, quote, separator, native };

// Case folding of a produced token: "U" upper, "L" lower, anything else none.
void fold_token(Text& t, const Text& mode) {
  if (mode.size() != 1) return;
  if (mode[0] == u'U' || mode[0] == u'u') {
    for (auto& ch : t) ch = upper_char(ch);
  } else if (mode[0] == u'L' || mode[0] == u'l') {
    for (auto& ch : t) ch = lower_char(ch);
  }
}

// Does `sep` (already folded) stand in `text` at 0-based offset p?
bool separator_at(const RuntimeCache& c, bool exact, const Text& text, size_t p, TextView sep) {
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

Text first_ten(TextView s) { return Text(s.substr(0, 10)); }

// The separators of one call when they are tried as a list: built at the first
// position of the scan (trying each as it is listed), then tried in list order.
struct SeparatorList {
  bool built = false;
  std::vector<Text> texts;
};

struct Scanner {
  EngineState& st;
  RuntimeCache& cache;
  const NestView& view;
  const Text& text;
  bool exact;
  bool no_separators;
  bool listed_mode;  // debug on, or evaluated separators present
  SeparatorList* list = nullptr;  // the listed mode's separators (owned by the caller)
  bool yielded = false;           // the host ran during the scan

  [[gnu::always_inline]] size_t try_fixed_separators(size_t p) {
    return fixed_separator_at(view, cache, exact, text, p);
  }

  // Tries the active separators at 0-based p; returns the matched length or 0.
  size_t try_separators(size_t p) {
    if (!listed_mode) return try_fixed_separators(p);
    const bool debug = st.control.debug;
    SeparatorList& list = *this->list;
    if (!list.built) {
      for (const SeparatorEntry& e : view.separators) {
        Text t;
        if (e.evaluated) {
          t = runtime_calls::evaluate_operand(st, st.tables.events[e.statement].pattern_text);
          if (!exact) for (auto& ch : t) ch = fold_unit(cache, ch);
        } else {
          t = e.text;
        }
        if (t.empty() || std::find(list.texts.begin(), list.texts.end(), t) != list.texts.end()) continue;
        if (separator_at(cache, exact, text, p, t)) {
          if (debug)
            trace(st, u"TZ: SEP=`" + first_ten(t) + u" ...`(" + num(t[0]) + u" ...); event =" + num(e.statement));
          return t.size();
        }
        list.texts.push_back(std::move(t));
        if (st.control.ddebug) {
          trace(st, u"Activated IN THE LIST:");
          runtime_calls::list_statement(st, e.statement);
        }
      }
      list.built = true;
      return 0;
    }
    for (const Text& t : list.texts) {
      if (separator_at(cache, exact, text, p, t)) {
        if (debug) trace(st, u"TZ: SEP=`" + first_ten(t) + u" ...`(" + num(t[0]) + u" ...)");
        return t.size();
      }
    }
    return 0;
  }

  // Scans from 0-based `from` for the first boundary; p ends at the text length when none.
  Stop scan(size_t from, size_t& p, size_t& length) {
    const size_t L = text.size();
    const bool strings = st.options.recongnize_strings;
    const bool native = st.options.native_separators;
    p = from;
    size_t next_yield = from + kYieldStride;
    if (!listed_mode) {
      // Only characters that may end a word are looked at closely; the yield
      // stride bounds each tight run.
      while (p < L) {
        const size_t limit = std::min(L, next_yield);
        while (p < limit && !view.may_stop_fast(text[p])) ++p;
        if (p == limit) {
          if (p >= L) break;
          yielded = true;
          yield_to_host(st);
          next_yield = p + kYieldStride;
          continue;
        }
        const char16_t ch = text[p];
        if (strings && ch == u'"') return Stop::quote;
        if (!no_separators) {
          length = try_fixed_separators(p);
          if (length > 0) return Stop::separator;
        }
        if (native && ch < 33) {
          length = 1;
          return Stop::native;
        }
        ++p;
      }
      return Stop::none;
    }
    while (p < L) {
      if (p >= next_yield) {
        yielded = true;
        yield_to_host(st);
        next_yield = p + kYieldStride;
      }
      const char16_t ch = text[p];
      {
        if (strings && ch == u'"') return Stop::quote;
        if (!no_separators) {
          length = try_separators(p);
          if (length > 0) return Stop::separator;
        }
        if (native && ch < 33) {
          length = 1;
          return Stop::native;
        }
      }
      ++p;
    }
    return Stop::none;
  }
};

void end_of_text(EngineState& st) {
  TokenRecord& tok = st.token;
  set_type(tok, u"eot");
  if (st.control.debug) trace(st, u"TZ: end of text found ... ");
  if (tok.eot_count <= 10) {
    ++tok.eot_count;
    return;
  }
  tok.token = u"End of text has been met 10 times, " + CRLF + runtime_calls::context(st);
  set_type(tok, u"exc");
  tok.eot_count = 0;
}

// A string token; the opening quote is at 0-based `open`.
void read_string(EngineState& st, size_t open) {
  const Text& text = st.current_text;
  const EngineOptions& o = st.options;
  size_t from = open + 1;
  size_t close = Text::npos;
  for (;;) {
    size_t q = text.find(u'"', from);
    if (q == Text::npos) break;
    if (q + 1 < text.size() && text[q + 1] == u'"') {
      from = q + 2;
      continue;
    }
    close = q;
    break;
  }
  Text content;
  if (close != Text::npos) {
    content.assign(text, open + 1, close - open - 1);
    st.position = static_cast<int32_t>(close) + 2;
  } else {
    content.assign(text, open + 1, Text::npos);
    st.position = static_cast<int32_t>(text.size()) + 1;
  }
  fold_token(content, o.tz_string_case);
  if (o.tz_conv_str == u"P"sv || o.tz_conv_str == u"p"sv) {
    Text converted;
    converted.reserve(content.size() + 8);
    for (size_t i = 0; i < content.size(); ++i) {
      char16_t ch = content[i];
      if (ch == u'\\') {
        converted += u"\\\\";
      } else if (ch == u'"' && i + 1 < content.size() && content[i + 1] == u'"') {
        converted += u"\\\"";
        ++i;
      } else if (ch == u'$') {
        converted += u"\\$";
      } else {
        converted += ch;
      }
    }
    content.swap(converted);
  }
  TokenRecord& tok = st.token;
  if (o.tz_strip_qmarks) {
    tok.token.swap(content);
  } else {
    tok.token.clear();
    tok.token.reserve(content.size() + 2);
    tok.token += u'"';
    tok.token += content;
    tok.token += u'"';
  }
  set_type(tok, u"str");
  if (st.control.debug) trace(st, u"TZ: STRING=`" + tok.token + u"`");
  tok.eot_count = 0;
}

// A word from 0-based `from` up to `to` (exclusive).
void read_word(EngineState& st, RuntimeCache& cache, size_t from, size_t to) {
  TokenRecord& tok = st.token;
  const EngineOptions& o = st.options;
  // The token is empty here.
  if (to - from == 1) tok.token.push_back(st.current_text[from]);
  else tok.token.append(st.current_text.data() + from, to - from);
  const bool debug = st.control.debug;
  if (debug) trace(st, u"TZ: WORD=`" + tok.token + u"`");
  bool keyword = false;
  const char16_t first = o.keyword_case_sensetive ? tok.token[0] : fold_unit(cache, tok.token[0]);
  if (!cache.keywords.empty() && cache.may_be_keyword(tok.token.size(), first)) {
    TextView key = tok.token;
    if (!o.keyword_case_sensetive) {
      cache.scratch.assign(tok.token);
      for (auto& ch : cache.scratch) ch = fold_unit(cache, ch);
      key = cache.scratch;
    }
    if (const auto* it = cache.keywords.find(key)) {
      keyword = true;
      set_type(tok, u"k");
      if (debug) trace(st, u"TZ: KEYWORD=`" + it->first + u"`");
    }
  }
  // The type is set once, to its final code.
  if (keyword) {
    fold_token(tok.token, o.tz_keyword_case);
  } else if (!o.recognize_numbers) {
    set_type(tok, u"w");
    fold_token(tok.token, o.tz_word_case);
  } else if (tok.token[0] >= u'0' && tok.token[0] <= u'9') {
    set_type(tok, u"n");
  } else {
    set_type(tok, u"id");
    fold_token(tok.token, o.tz_id_case);
  }
  st.position = static_cast<int32_t>(to) + 1;
  tok.eot_count = 0;
}

void find_token_body(EngineState& st, const Text& upto, bool no_separators) {
  TokenRecord& tok = st.token;
  const Text& text = st.current_text;
  const size_t L = text.size();
  if (st.position < 1) st.position = 1;
  if (st.control.debug) trace(st, u"TZ: POSITION: " + num(st.position) + u" ");
  tok.token.clear();
  tok.separator.clear();
  if (static_cast<size_t>(st.position) > L) {
    tok.type.clear();
    tok.start = st.position;
    end_of_text(st);
    return;
  }
  tok.start = st.position;

  if (!upto.empty()) {
    tok.type.clear();
    const size_t from = static_cast<size_t>(st.position) - 1;
    size_t at = text.find(upto, from);
    if (at == Text::npos) at = L;
    tok.token.assign(text, from, at - from);
    st.position = static_cast<int32_t>(at) + 1;
    tok.eot_count = 0;
    return;
  }

  const EngineOptions& o = st.options;
  if (o.each_char_is_separator) {
    tok.type.clear();
    tok.token.assign(1, text[st.position - 1]);
    fold_token(tok.token, o.tz_separator_case);
    ++st.position;
    set_type(tok, u"s");
    tok.eot_count = 0;
    return;
  }
  const NestView& view = nest_view(st);
  RuntimeCache& cache = *st.queue.caches.cache;  // validated by nest_view
  const bool listed_mode = st.control.debug || view.has_evaluated_separators;
  SeparatorList list;
  Scanner sc{st, cache, view, text, o.separator_case_sensetive, no_separators, listed_mode};
  if (listed_mode) {
    sc.list = &list;
    tok.type.clear();  // evaluated separators may read it
  } else {
    tok.type_pending = true;
  }
  for (;;) {
    const size_t from = static_cast<size_t>(st.position) - 1;
    size_t p = from;
    size_t length = 0;
    Stop stop = sc.scan(from, p, length);
    if (stop == Stop::quote && p == from) {
      read_string(st, from);
      return;
    }
    if (p > from) {
      read_word(st, cache, from, p);
      if (!listed_mode && !sc.yielded) st.queue.caches.token_view = &view;
      return;
    }
    st.position += static_cast<int32_t>(length);
    if (stop == Stop::separator) {
      if (length == 1) {  // both are empty here
        tok.separator.push_back(text[from]);
        tok.token.push_back(text[from]);
      } else {
        tok.separator.assign(text, from, length);
        tok.token = tok.separator;
      }
      fold_token(tok.token, o.tz_separator_case);
      set_type(tok, u"s");
      tok.eot_count = 0;
      if (!listed_mode && !sc.yielded) st.queue.caches.token_view = &view;
      return;
    }
    if (static_cast<size_t>(st.position) > L) {
      end_of_text(st);
      return;
    }
  }
}


// The token of a plain scan; false (nothing changed) when the general
// tokenizer is needed: a string, the end of the text, a scan long enough to
// yield to the host.
bool plain_token_body(EngineState& st, const NestView& view) {
  RuntimeCache& cache = *st.queue.caches.cache;  // validated with the view
  const Text& text = st.current_text;
  const char16_t* t = text.data();
  const size_t L = text.size();
  const EngineOptions& o = st.options;
  const bool exact = o.separator_case_sensetive;
  const bool strings = o.recongnize_strings;
  const bool native = o.native_separators;
  size_t from = static_cast<size_t>(st.position) - 1;
  const size_t limit = std::min(L, from + kYieldStride);
  size_t p = from;
  size_t length = 0;  // a separator's length when the token is one
  const uint8_t* low = view.stop_low.data();
  // Native separators before the token are skipped at once.
  while (from < limit && view.skip_low[t[from] & 255] && t[from] < 256) ++from;
  if (from >= L) return false;  // the end of the text
  p = from;
  for (;;) {
    // The run of characters that cannot end a word: one by one for a short
    // word, then four at a time while they are all below 256.
    const size_t near = std::min(limit, p + 8);
    while (p < near && !view.may_stop_fast(t[p])) ++p;
    if (p == near && near < limit) {
      while (p + 4 <= limit) {
        const char16_t c0 = t[p], c1 = t[p + 1], c2 = t[p + 2], c3 = t[p + 3];
        if ((c0 | c1 | c2 | c3) >= 256 || (low[c0] | low[c1] | low[c2] | low[c3]) != 0) break;
        p += 4;
      }
      while (p < limit && !view.may_stop_fast(t[p])) ++p;
    }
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
  TokenRecord& tok = st.token;
  tok.start = st.position;
  tok.token.clear();
  tok.separator.clear();
  tok.type_pending = true;
  if (length == 0) {
    read_word(st, cache, from, p);
  } else {
    st.position = static_cast<int32_t>(from + length) + 1;
    if (length == 1) {
      tok.separator.push_back(t[from]);
      tok.token.push_back(t[from]);
    } else {
      tok.separator.assign(text, from, length);
      tok.token = tok.separator;
    }
    fold_token(tok.token, o.tz_separator_case);
    set_type(tok, u"s");
    tok.eot_count = 0;
  }
  st.queue.caches.token_view = &view;
  return true;
}

}  // namespace

PlainRead read_plain_token_in(EngineState& st, const NestView& view) {
  st.queue.caches.token_view = nullptr;
  try {
    return plain_token_body(st, view) ? PlainRead::read : PlainRead::none;
  } catch (...) {
    TokenRecord& tok = st.token;
    if (tok.type_pending) {
      tok.type.clear();
      tok.type_pending = false;
    }
    st.queue.caches.token_view = nullptr;
    runtime_calls::error_report(st, st.step_text, u"Find Token");
    return PlainRead::failed;
  }
}

bool read_plain_token(EngineState& st) {
  st.queue.caches.token_view = nullptr;
  if (!plain_token_possible(st)) return false;
  const NestView& view = nest_view(st);
  if (view.has_evaluated_separators) return false;
  return read_plain_token_in(st, view) != PlainRead::none;
}

void FindToken(EngineState& st, const Text& upto, bool no_separators) {
  st.queue.caches.token_view = nullptr;
  if (st.control.text_terminated) return;
  try {
    find_token_body(st, upto, no_separators);
  } catch (...) {
    TokenRecord& tok = st.token;
    if (tok.type_pending) {
      tok.type.clear();
      tok.type_pending = false;
    }
    runtime_calls::error_report(st, st.step_text, u"Find Token");
  }
}

}  // namespace morvane

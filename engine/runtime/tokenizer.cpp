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

#include "engine/base/errors.h"
#include "engine/model/output.h"
#include "engine/model/engine_state.h"
#include "engine/runtime/nest_view.h"
#include "engine/runtime/runtime_cache.h"
#include "engine/runtime/runtime_calls.h"
#include "engine/runtime/token_reading.h"

namespace morvane {

using namespace std::literals;
using namespace token_reading;

namespace {

enum class Stop { none, quote, separator, native };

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
  bool listed_mode;               // debug on, or evaluated separators present
  SeparatorList* list = nullptr;  // the listed mode's separators (owned by the caller)
  bool yielded = false;           // the host ran during the scan

  [[gnu::always_inline]] size_t try_fixed_separators(size_t p) {
    return fixed_separator_at(view, cache, exact, text, p);
  }

  // Tries the active separators at 0-based p; returns the matched length or 0.
  size_t try_separators(size_t p) {
    if (!listed_mode) return try_fixed_separators(p);
    const bool debug = st.host.control.debug;
    SeparatorList& list = *this->list;
    if (!list.built) {
      for (const SeparatorEntry& e : view.separators) {
        Text t;
        if (e.evaluated) {
          t = runtime_calls::evaluate_operand(st, st.schema.tables().events[e.statement].pattern_text);
          if (!exact)
            for (auto& ch : t) ch = fold_unit(cache, ch);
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
        if (st.host.control.ddebug) {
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

  // What ends a word at 0-based p, in this order: a string quote, an active
  // separator (its length in `length`), a native separator; or none.
  [[gnu::always_inline]] Stop stop_at(size_t p, size_t& length, bool strings, bool native) {
    const char16_t ch = text[p];
    if (strings && ch == u'"') return Stop::quote;
    if (!no_separators) {
      length = try_separators(p);
      if (length > 0) return Stop::separator;
    }
    if (native && ch < 33) {
      length = 1;
      return Stop::native;
    }
    return Stop::none;
  }

  // Scans from 0-based `from` for the first boundary; p ends at the text length when none.
  Stop scan(size_t from, size_t& p, size_t& length) {
    const size_t L = text.size();
    const bool strings = st.schema.options().recognize_strings;
    const bool native = st.schema.options().native_separators;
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
        const Stop stop = stop_at(p, length, strings, native);
        if (stop != Stop::none) return stop;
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
      const Stop stop = stop_at(p, length, strings, native);
      if (stop != Stop::none) return stop;
      ++p;
    }
    return Stop::none;
  }
};

void end_of_text(EngineState& st) {
  TokenRecord& tok = st.conv.token;
  set_type(tok, u"eot");
  if (st.host.control.debug) trace(st, u"TZ: end of text found ... ");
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
  const Text& text = st.conv.current_text;
  const EngineOptions& o = st.schema.options();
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
    st.conv.position = static_cast<int32_t>(close) + 2;
  } else {
    content.assign(text, open + 1, Text::npos);
    st.conv.position = static_cast<int32_t>(text.size()) + 1;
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
  TokenRecord& tok = st.conv.token;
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
  if (st.host.control.debug) trace(st, u"TZ: STRING=`" + tok.token + u"`");
  tok.eot_count = 0;
}

void find_token_body(EngineState& st, const Text& upto, bool no_separators) {
  TokenRecord& tok = st.conv.token;
  const Text& text = st.conv.current_text;
  const size_t L = text.size();
  if (st.conv.position < 1) st.conv.position = 1;
  if (st.host.control.debug) trace(st, u"TZ: POSITION: " + num(st.conv.position) + u" ");
  tok.token.clear();
  tok.separator.clear();
  if (static_cast<size_t>(st.conv.position) > L) {
    tok.type.clear();
    tok.start = st.conv.position;
    end_of_text(st);
    return;
  }
  tok.start = st.conv.position;

  if (!upto.empty()) {
    tok.type.clear();
    const size_t from = static_cast<size_t>(st.conv.position) - 1;
    size_t at = text.find(upto, from);
    if (at == Text::npos) at = L;
    tok.token.assign(text, from, at - from);
    st.conv.position = static_cast<int32_t>(at) + 1;
    tok.eot_count = 0;
    return;
  }

  const EngineOptions& o = st.schema.options();
  if (o.each_char_is_separator) {
    tok.type.clear();
    tok.token.assign(1, text[st.conv.position - 1]);
    fold_token(tok.token, o.tz_separator_case);
    ++st.conv.position;
    set_type(tok, u"s");
    tok.eot_count = 0;
    return;
  }
  const NestView& view = nest_view(st);
  RuntimeCache& cache = *st.schema.indexes.cache;  // validated by nest_view
  const bool listed_mode = st.host.control.debug || view.has_evaluated_separators;
  SeparatorList list;
  Scanner sc{st, cache, view, text, o.separator_case_sensitive, no_separators, listed_mode};
  if (listed_mode) {
    sc.list = &list;
    tok.type.clear();  // evaluated separators may read it
  } else {
    tok.type_pending = true;
  }
  for (;;) {
    const size_t from = static_cast<size_t>(st.conv.position) - 1;
    size_t p = from;
    size_t length = 0;
    Stop stop = sc.scan(from, p, length);
    if (stop == Stop::quote && p == from) {
      read_string(st, from);
      return;
    }
    if (p > from) {
      read_word(st, cache, from, p);
      if (!listed_mode && !sc.yielded) st.schema.indexes.token_view = &view;
      return;
    }
    st.conv.position += static_cast<int32_t>(length);
    if (stop == Stop::separator) {
      read_separator(st, from, length);
      if (!listed_mode && !sc.yielded) st.schema.indexes.token_view = &view;
      return;
    }
    if (static_cast<size_t>(st.conv.position) > L) {
      end_of_text(st);
      return;
    }
  }
}

}  // namespace

bool read_plain_token(EngineState& st) {
  st.schema.indexes.token_view = nullptr;
  if (!plain_token_possible(st)) return false;
  const NestView& view = nest_view(st);
  if (view.has_evaluated_separators) return false;
  return read_plain_token_in(st, view) != PlainRead::none;
}

void FindToken(EngineState& st, const Text& upto, bool no_separators) {
  st.schema.indexes.token_view = nullptr;
  if (st.host.control.text_terminated) return;
  try {
    find_token_body(st, upto, no_separators);
  } catch (...) {
    TokenRecord& tok = st.conv.token;
    if (tok.type_pending) {
      tok.type.clear();
      tok.type_pending = false;
    }
    runtime_calls::error_report(st, st.conv.step_text, u"Find Token");
  }
}

}  // namespace morvane

// Internal header of the morvane engine, for tests only.
// A schema builder that fills the compiled tables directly, and the plain
// reference implementations of the tokenizer and of recognition: they rebuild
// the active separator list on every call and scan every statement for every
// token, exactly as the algorithms are described, with their traces. The
// engine's indexed versions must agree with them.
#pragma once

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "engine/model/output.h"
#include "engine/model/engine_state.h"
#include "tests/support/fake_console.h"
#include "engine/runtime/runtime_calls.h"

namespace morvane::reference {

/// The seeded generator of the randomized agreement tests.
struct Random {
  // Seeded once, so a failing randomized run repeats exactly when given the same seed.
  std::mt19937 rng;
  explicit Random(uint32_t seed) : rng(seed) {}
  // A uniform value from 0 to n - 1 inclusive; n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  // True with the given percentage: chance(30) holds when pick(100) gives 0 to 29, which is thirty
  // of the hundred values.
  bool chance(int percent) { return pick(100) < percent; }
  template <class T>
  const T& one(const std::vector<T>& v) {
    // The vector must not be empty, since pick needs n of at least 1.
    return v[static_cast<size_t>(pick(static_cast<int>(v.size())))];
  }
};

/// Random tokenizer options for the agreement tests: separators, strings,
/// numbers, case sensitivity and folding, one character a token now and then.
inline void random_options(Random& g, EngineOptions& o) {
  o.separators_are_global = g.chance(50);
  o.native_separators = g.chance(70);
  o.recognize_strings = g.chance(30);
  o.recognize_numbers = g.chance(30);
  o.each_char_is_separator = g.chance(5);
  o.word_case_sensitive = g.chance(50);
  o.keyword_case_sensitive = g.chance(50);
  o.separator_case_sensitive = g.chance(50);
  o.tz_strip_qmarks = g.chance(50);
  // fold() raises for "U" and lowers for "L", and leaves the text as it is for both "" and "N", so
  // two of the four draws change nothing.
  const std::vector<Text> cases = {u"", u"U", u"L", u"N"};
  o.tz_word_case = g.one(cases);
  o.tz_separator_case = g.one(cases);
  o.tz_keyword_case = g.one(cases);
  o.tz_id_case = g.one(cases);
  o.tz_string_case = g.one(cases);
  // "P" turns on the backslash escaping of string contents in Tokenizer::string_token; the empty
  // value leaves contents alone.
  o.tz_conv_str = g.chance(30) ? u"P" : u"";
}

/// An engine state with the reserved states, no statements, the nest at "-r"
/// and a recording console.
struct Bench {
  std::unique_ptr<EngineState> owned = std::make_unique<EngineState>();
  EngineState& st = *owned;
  std::shared_ptr<FakeConsole> console = std::make_shared<FakeConsole>();

  Bench() {
    // Index 0 is a placeholder, so state numbers start at 1; state_count is 6 because it counts
    // only names 1 to 6.
    st.schema.edit_tables().state_names = {u"", u"-", u"*", u"-r", u"-schema", u"-s", u"-n"};
    st.schema.edit_tables().state_count = 6;
    // Slot 0 of events and of actions is a placeholder: statements and actions are numbered from
    // 1, so a first_action of 0 below means no action yet.
    st.schema.edit_tables().events.assign(1, EventStatement{});
    st.schema.edit_tables().event_count = 0;
    st.schema.edit_tables().actions.assign(1, ActionRecord{});
    st.conv.nest.depth = 1;
    st.conv.nest.slots[1] = kStateRoot;
    st.host.output.desktop_mode = true;
    st.host.output.console = console;
  }
  // Searches names 1 to state_count and returns the first hit; an unknown name is appended as
  // number state_count + 1, so names and count grow together.
  int32_t state(const Text& name) {
    auto& names = st.schema.edit_tables().state_names;
    for (int32_t i = 1; i <= st.schema.tables().state_count; ++i)
      if (names[i] == name) return i;
    names.push_back(name);
    return ++st.schema.edit_tables().state_count;
  }
  /// Appends a statement; nest states by name ("-" matches any).
  int32_t statement(const std::vector<Text>& nest, const Text& pattern, const Text& type, const Text& scope = u"u",
                    bool value_flag = true, const std::vector<ActionRecord>& actions = {}) {
    // Nest states go to e.nest[1..], outermost first. A false value_flag makes the tokenizer and
    // recognize() evaluate the pattern as an operand instead of using it literally.
    EventStatement e;
    e.nest_length = static_cast<int32_t>(nest.size());
    for (size_t j = 0; j < nest.size(); ++j) e.nest[j + 1] = state(nest[j]);
    e.pattern_text = pattern;
    e.pattern_type = type;
    e.scope = scope;
    e.value_flag = value_flag;
    // Actions are appended to the shared table, so a statement's actions form one contiguous
    // range: with only the placeholder there, two actions get indices 1 and 2, first_action 1 and
    // last_action 2.
    for (const ActionRecord& a : actions) {
      st.schema.edit_tables().actions.push_back(a);
      int32_t n = static_cast<int32_t>(st.schema.tables().actions.size()) - 1;
      if (e.first_action == 0) e.first_action = n;
      e.last_action = n;
    }
    st.schema.edit_tables().events.push_back(e);
    return ++st.schema.edit_tables().event_count;
  }
  /// Sets the nest, outermost first.
  void nest(const std::vector<Text>& states) {
    // Slot 1 is the outermost level. Slots are grown as needed, and slots past the new depth keep
    // whatever they held.
    for (size_t j = 0; j < states.size(); ++j) {
      if (st.conv.nest.slots.size() <= j + 1) st.conv.nest.slots.resize(j + 2, 0);
      st.conv.nest.slots[j + 1] = state(states[j]);
    }
    // An empty list sets depth 0, which only statements with an empty nest match.
    st.conv.nest.depth = static_cast<int32_t>(states.size());
  }
  void text(const Text& t) {
    st.conv.current_text = t;
    st.conv.position = 1;
    st.conv.token = TokenRecord{};
  }
};

/// An action record.
inline ActionRecord record(const Text& op, const Text& p1, const Text& p2 = Text(), const Text& q1 = u"p") {
  ActionRecord r;
  r.op = op;
  r.part1 = p1;
  r.part2 = p2;
  r.qual1 = q1;
  return r;
}

// A nest of length k is compared with the innermost k levels: at depth 3, a two-state nest is
// checked against slots 2 and 3. kStateAny fits any state, and a nest longer than the depth never
// matches.
inline bool nest_matches(const EngineState& st, const EventStatement& e) {
  const int32_t k = e.nest_length, d = st.conv.nest.depth;
  if (k > d) return false;
  for (int32_t j = 1; j <= k; ++j)
    if (e.nest[j] != kStateAny && e.nest[j] != st.conv.nest.at(d - k + j)) return false;
  return true;
}

inline void fold(Text& t, const Text& mode) {
  // Only U/u and L/l change the text; any other mode, the empty one included, leaves it unchanged.
  if (mode == u"U" || mode == u"u")
    t = upper(t);
  else if (mode == u"L" || mode == u"l")
    t = lower(t);
}

/// The plain tokenizer: every separator tried in statement order, without indexes.
class Tokenizer {
 public:
  explicit Tokenizer(EngineState& st) : st_(st) {}

  // Once the host has marked the text terminated, the token is left untouched. An exception thrown
  // while scanning is reported, and the token stays as far as it got.
  void find_token(const Text& upto, bool no_separators) {
    if (st_.host.control.text_terminated) return;
    try {
      body(upto, no_separators);
    } catch (...) {
      runtime_calls::error_report(st_, st_.conv.step_text, u"Find Token");
    }
  }

 private:
  EngineState& st_;
  // built_ and list_ cache, for one call only, the active separators that did not match at an
  // earlier position; body() clears them at the start of every call.
  bool built_ = false;
  std::vector<Text> list_;

  void body(const Text& upto, bool no_separators) {
    EngineState& st = st_;
    TokenRecord& tok = st.conv.token;
    const Text& text = st.conv.current_text;
    const int32_t L = static_cast<int32_t>(text.size());
    if (st.conv.position < 1) st.conv.position = 1;
    if (st.host.control.debug) trace(st, u"TZ: POSITION: " + num(st.conv.position) + u" ");
    tok.token.clear();
    tok.type.clear();
    built_ = false;
    list_.clear();
    tok.separator.clear();
    // start is the position before any native separators are skipped.
    tok.start = st.conv.position;
    if (st.conv.position > L) return end_of_text();
    // With a non-empty upto, the token runs to just before the next occurrence of upto, and the
    // position stops on it: in "ab;cd" from 1 with ";", the token is "ab" and the position is 3.
    // Without an occurrence, the rest of the text is taken. The type stays empty.
    if (!upto.empty()) {
      size_t at = text.find(upto, st.conv.position - 1);
      int32_t stop = at == Text::npos ? L + 1 : static_cast<int32_t>(at) + 1;
      tok.token = text.substr(st.conv.position - 1, stop - st.conv.position);
      st.conv.position = stop;
      tok.eot_count = 0;
      return;
    }
    const EngineOptions& o = st.schema.edit_options();
    for (;;) {
      // Each character becomes a separator token by itself, folded by the separator case; the
      // separator field stays empty.
      if (o.each_char_is_separator) {
        tok.token = text.substr(st.conv.position - 1, 1);
        fold(tok.token, o.tz_separator_case);
        st.conv.position += 1;
        tok.type = u"s";
        tok.eot_count = 0;
        return;
      }
      int32_t p = st.conv.position;
      int kind = 0;  // 0 none, 1 quote, 2 separator, 3 native
      int32_t length = 0;
      // The scan stops at the first position holding a quote, a matching separator or a native
      // one, tried in that order, so a quote wins over a separator starting at the same place.
      for (; p <= L; ++p) {
        char16_t c = text[p - 1];
        if (o.recognize_strings && c == u'"') {
          kind = 1;
          break;
        }
        if (!no_separators) {
          length = try_separators(p);
          if (length > 0) {
            kind = 2;
            break;
          }
        }
        // Native separators are the characters below 33: space and the control characters.
        if (o.native_separators && c < 33) {
          kind = 3;
          length = 1;
          break;
        }
      }
      // A quote opens a string only at the token's start; one found further on ends the word
      // before it and is met again on the next call.
      if (kind == 1 && p == st.conv.position) return string_token();
      // Characters were passed over, so they form a word. The stopper is not consumed and starts
      // the next token.
      if (p > st.conv.position) return word(p);
      // Nothing was passed over: a separator is consumed and returned, while a native one is
      // skipped and the scan repeats. The text ends when the skip reaches its end.
      st.conv.position += length;
      if (kind == 2) {
        tok.separator = text.substr(p - 1, length);
        tok.token = tok.separator;
        fold(tok.token, o.tz_separator_case);
        tok.type = u"s";
        tok.eot_count = 0;
        return;
      }
      if (st.conv.position > L) return end_of_text();
    }
  }

  // Returns the length of the separator at p, or 0. The first call of a scan builds the list, and
  // later positions reuse it. The first separator in statement order wins, not the longest: with
  // ":" listed before ":=", the text ":=" yields length 1.
  int32_t try_separators(int32_t p) {
    EngineState& st = st_;
    const EngineOptions& o = st.schema.edit_options();
    const Text& text = st.conv.current_text;
    // substr clips at the text's end, so a separator running past it never matches.
    auto at_p = [&](const Text& t) {
      Text cmp = text.substr(p - 1, t.size());
      if (!o.separator_case_sensitive) cmp = lower(cmp);
      return cmp == t;
    };
    if (!built_) {
      for (int32_t i = 1; i <= st.schema.tables().event_count; ++i) {
        const EventStatement& e = st.schema.tables().events[i];
        if (e.pattern_text.empty() || e.pattern_type != u"s") continue;
        // Scope "g" is always active and scope "l" only when the nest matches. Any other scope is
        // active either when separators are global or when the nest matches.
        bool active = e.scope == u"g" || (e.scope != u"l" && o.separators_are_global) || nest_matches(st, e);
        if (!active) continue;
        // Evaluated patterns are recomputed on every call.
        Text t = e.value_flag ? e.pattern_text : runtime_calls::evaluate_operand(st, e.pattern_text);
        if (!o.separator_case_sensitive) t = lower(t);
        // Empty and repeated separators are skipped. When case is ignored, "AB" and "ab" count
        // once because both are lowered first.
        if (t.empty() || std::find(list_.begin(), list_.end(), t) != list_.end()) continue;
        if (at_p(t)) {
          if (st.host.control.debug)
            trace(st, u"TZ: SEP=`" + t.substr(0, 10) + u" ...`(" + num(t[0]) + u" ...); event =" + num(i));
          return static_cast<int32_t>(t.size());
        }
        list_.push_back(t);
        if (st.host.control.ddebug) {
          trace(st, u"Activated IN THE LIST:");
          runtime_calls::list_statement(st, i);
        }
      }
      built_ = true;
      return 0;
    }
    for (const Text& t : list_) {
      if (at_p(t)) {
        if (st.host.control.debug) trace(st, u"TZ: SEP=`" + t.substr(0, 10) + u" ...`(" + num(t[0]) + u" ...)");
        return static_cast<int32_t>(t.size());
      }
    }
    return 0;
  }

  // The word runs from the position to p - 1. Keyword statements are checked in order, lowered on
  // both sides when keywords ignore case; their pattern text is always taken literally.
  void word(int32_t p) {
    EngineState& st = st_;
    const EngineOptions& o = st.schema.edit_options();
    TokenRecord& tok = st.conv.token;
    tok.token = st.conv.current_text.substr(st.conv.position - 1, p - st.conv.position);
    if (st.host.control.debug) trace(st, u"TZ: WORD=`" + tok.token + u"`");
    tok.type = u"w";
    Text w = o.keyword_case_sensitive ? tok.token : lower(tok.token);
    for (int32_t i = 1; i <= st.schema.tables().event_count; ++i) {
      const EventStatement& e = st.schema.tables().events[i];
      if (e.pattern_type != u"k") continue;
      Text k = o.keyword_case_sensitive ? e.pattern_text : lower(e.pattern_text);
      if (k == w) {
        tok.type = u"k";
        if (st.host.control.debug) trace(st, u"TZ: KEYWORD=`" + k + u"`");
        break;
      }
    }
    // A keyword takes the keyword folding. With numbers off, every other word is "w". With numbers
    // on, a word starting with a digit, such as "42abc", is "n" and stays unfolded, and the rest
    // are "id".
    if (tok.type == u"k")
      fold(tok.token, o.tz_keyword_case);
    else if (!o.recognize_numbers)
      fold(tok.token, o.tz_word_case);
    else if (tok.token[0] >= u'0' && tok.token[0] <= u'9')
      tok.type = u"n";
    else {
      tok.type = u"id";
      fold(tok.token, o.tz_id_case);
    }
    st.conv.position = p;
    tok.eot_count = 0;
  }

  void string_token() {
    EngineState& st = st_;
    const EngineOptions& o = st.schema.edit_options();
    const Text& text = st.conv.current_text;
    const int32_t L = static_cast<int32_t>(text.size());
    // A doubled quote is content and is skipped; the first single quote closes the string. For
    // "a""b"c from 1 the scan stops at 6, giving content a""b and position 7.
    int32_t q = st.conv.position + 1;
    for (; q <= L; ++q) {
      if (text[q - 1] != u'"') continue;
      if (q + 1 <= L && text[q] == u'"') {
        ++q;
        continue;
      }
      break;
    }
    Text content;
    // An unclosed string takes the rest of the text and leaves the position past its end.
    if (q <= L) {
      content = text.substr(st.conv.position, q - st.conv.position - 1);
      st.conv.position = q + 1;
    } else {
      content = text.substr(st.conv.position);
      st.conv.position = L + 1;
    }
    fold(content, o.tz_string_case);
    if (o.tz_conv_str == u"P") {
      Text a;
      for (char16_t c : content) a += c == u'\\' ? Text(u"\\\\") : Text(1, c);
      Text b;
      for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == u'"' && i + 1 < a.size() && a[i + 1] == u'"') {
          b += u"\\\"";
          ++i;
        } else {
          b += a[i];
        }
      }
      Text c;
      for (char16_t ch : b) c += ch == u'$' ? Text(u"\\$") : Text(1, ch);
      content = c;
    }
    // Without stripping, the content, folded and converted, is wrapped in one quote on each side.
    st.conv.token.token = o.tz_strip_qmarks ? content : u"\"" + content + u"\"";
    st.conv.token.type = u"str";
    if (st.host.control.debug) trace(st, u"TZ: STRING=`" + st.conv.token.token + u"`");
    st.conv.token.eot_count = 0;
  }

  void end_of_text() {
    EngineState& st = st_;
    TokenRecord& tok = st.conv.token;
    tok.type = u"eot";
    if (st.host.control.debug) trace(st, u"TZ: end of text found ... ");
    // Counting from zero, eleven end-of-text results in a row give "eot". The twelfth becomes an
    // "exc" token carrying the context, and the count restarts. Any other token sets the count
    // back to 0.
    if (tok.eot_count <= 10) {
      ++tok.eot_count;
      return;
    }
    tok.token = u"End of text has been met 10 times, " + CRLF + runtime_calls::context(st);
    tok.type = u"exc";
    tok.eot_count = 0;
  }
};

/// Is the token a member of the list held by the variable `name`?
inline bool list_member(EngineState& st, const Text& name) {
  // Items are separated by line feeds. The token is escaped, ^ as ^^ and a line feed as ^\, then
  // searched as a whole item. A line feed is put before the list so the first item can match, and
  // an item matches only where a line feed follows it: in "a\nb\n", "b" is found.
  Text list = runtime_calls::get_variable(st, name);
  Text token = st.conv.token.token;
  if (!st.schema.options().word_case_sensitive) {
    list = lower(list);
    token = lower(token);
  }
  Text item;
  for (char16_t c : token) item += c == u'^' ? Text(u"^^") : c == LF ? Text(u"^\\") : Text(1, c);
  return (Text(1, LF) + list).find(Text(1, LF) + item + LF) != Text::npos;
}

/// Plain recognition: every statement scanned, the first one in schema order that fits wins.
inline int32_t recognize(EngineState& st) {
  // The first fit in schema order wins. 0 means no fit, since statements are numbered from 1.
  const TokenRecord& tok = st.conv.token;
  const EngineOptions& o = st.schema.edit_options();
  for (int32_t i = 1; i <= st.schema.tables().event_count; ++i) {
    const EventStatement& e = st.schema.tables().events[i];
    if (e.nest_length > st.conv.nest.depth) continue;
    // Only statements of the token's own type, "a" or "l" go further.
    if (e.pattern_type != tok.type && e.pattern_type != u"a" && e.pattern_type != u"l") continue;
    if (!nest_matches(st, e)) continue;
    // An "a" statement takes any token whose nest fits, except an exception token.
    if (e.pattern_type == u"a") {
      if (tok.type != u"exc") return i;
      continue;
    }
    // An "l" statement against another token type tests list membership, only for "w" and "id"
    // tokens. A token of type "l" falls through to the plain comparison.
    if (e.pattern_type == u"l" && tok.type != u"l") {
      if ((tok.type == u"w" || tok.type == u"id") && list_member(st, e.pattern_text)) return i;
      continue;
    }
    Text pattern = e.value_flag ? e.pattern_text : runtime_calls::evaluate_operand(st, e.pattern_text);
    Text token = tok.token;
    // Only separators, keywords and words ignore case, each by its own option; "id", "n" and "str"
    // tokens compare exactly.
    bool folds = (tok.type == u"s" && !o.separator_case_sensitive) || (tok.type == u"k" && !o.keyword_case_sensitive) ||
                 (tok.type == u"w" && !o.word_case_sensitive);
    if (folds) {
      pattern = lower(pattern);
      token = lower(token);
    }
    // An empty pattern, as given or as evaluated, matches any token that got this far.
    if (pattern.empty() || pattern == token) return i;
  }
  return 0;
}

}  // namespace morvane::reference

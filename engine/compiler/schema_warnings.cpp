// Warnings of the schema compiler. Each is sent to the host's diagnostic hook
// with the position it is about; nothing else changes. Without a hook the
// checks are skipped. Tested in schema_warnings_test.cpp.
#include "engine/compiler/schema_warnings.h"

#include <algorithm>

#include "engine/diagnostics/diagnostic_sink.h"
#include "engine/model/engine_state.h"
#include "engine/base/limits.h"
#include "engine/compiler/commands.h"

namespace morvane {

namespace {

// The innermost SchemaWarnings alive on this thread. The constructor pushes itself and the
// destructor restores `outer`, so nested compilations form a stack, and the free functions below
// report to the top one.
thread_local SchemaWarnings* t_current = nullptr;

// Edits between two names: insertions, deletions, changes, and swaps of two
// neighbouring characters, each counting one.
size_t edit_distance(const Text& a, const Text& b) {
  // d[i][j] counts the edits between the first i characters of a and the first j of b; row 0 and
  // column 0 are pure insertions or deletions.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      // The cheapest of a deletion, an insertion, or a change, where a change is free if the
      // characters are equal.
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap of two neighbours costs one: for "stpo" against "stop", d[4][4] = d[2][2] + 1 = 1,
      // not the 2 that two changes would cost.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// Nest entries are indexed from 1, and the comparison stops at kMaxNestLength, so a longer length
// never reads past the array.
bool same_nest(const EventStatement& a, const EventStatement& b) {
  if (a.nest_length != b.nest_length) return false;
  for (int32_t k = 1; k <= a.nest_length && k <= kMaxNestLength; ++k)
    if (a.nest[k] != b.nest[k]) return false;
  return true;
}

// A statement whose nest is only kStateAny applies in every nest, so it can shadow a later
// statement whatever that statement's nest is.
bool in_any_nest(const EventStatement& e) { return e.nest_length == 1 && e.nest[1] == kStateAny; }

// Separator, keyword and word patterns, "s", "k" and "w", are compared lowercased when their
// case-sensitivity option is off.
bool folds(const EngineOptions& o, const Text& type) {
  return (type == u"s" && !o.separator_case_sensitive) || (type == u"k" && !o.keyword_case_sensitive) ||
         (type == u"w" && !o.word_case_sensitive);
}

/// Does the earlier statement `e` take every token the later statement `later` would?
bool catches(const EngineOptions& o, const EventStatement& e, const EventStatement& later) {
  if (!e.value_flag) return false;  // an evaluated pattern is known only when it runs
  // The two statements must be in the same nest, unless the earlier one applies in every nest.
  if (!same_nest(e, later) && !in_any_nest(e)) return false;
  // An "a" pattern with no text takes every token, except that an "exc" event is still left to a
  // later statement.
  if (e.pattern_type == u"a" && e.pattern_text.empty()) return later.pattern_type != u"exc";
  if (e.pattern_type != later.pattern_type || e.scope != later.scope) return false;
  // The same type and scope with no pattern text takes every token of that type.
  if (e.pattern_text.empty()) return true;
  // A later pattern that is evaluated at run time cannot be compared, so it is not reported.
  if (!later.value_flag) return false;
  // For example, with keyword case sensitivity off, "If" and "if" both lower to "if", and the
  // earlier statement catches the later one.
  if (folds(o, later.pattern_type)) return lower(e.pattern_text) == lower(later.pattern_text);
  return e.pattern_text == later.pattern_text;
}

}  // namespace

// Statements numbered after the current event_count belong to this compilation; the previous
// watcher is kept in `outer` before this one takes its place.
SchemaWarnings::SchemaWarnings(EngineState& s)
    : st(s), first_statement(s.schema.tables().event_count + 1), outer(t_current) {
  t_current = this;
}

// Gives the thread back to the enclosing compilation's watcher, or to none.
SchemaWarnings::~SchemaWarnings() { t_current = outer; }

// For each statement of this compilation that has a noted position, this searches every earlier
// statement from 1, including those of earlier compilations. Only the first earlier statement that
// catches it is reported.
void SchemaWarnings::check_statements() {
  if (!diagnostics_wanted()) return;
  const SchemaTables& t = st.schema.tables();
  // Clipped so that events[i] stays inside the vector, whose entries start at index 1.
  const int32_t last = std::min<int32_t>(t.event_count, static_cast<int32_t>(t.events.size()) - 1);
  for (int32_t i = first_statement; i <= last; ++i) {
    const size_t slot = static_cast<size_t>(i - first_statement);
    // A missing slot or a 0 means no pattern position was noted for the statement, so there is
    // nowhere to point the warning.
    if (slot >= statement_starts.size() || statement_starts[slot] == 0) continue;
    for (int32_t j = 1; j < i; ++j) {
      if (!catches(st.schema.options(), t.events[j], t.events[i])) continue;
      Text message = u"this statement can never be recognised: an earlier statement";
      const size_t earlier = static_cast<size_t>(j - first_statement);
      // The earlier statement's line is given only when that statement belongs to this compilation
      // and its position was noted.
      if (j >= first_statement && earlier < statement_starts.size() && statement_starts[earlier] > 0)
        message += u" (line " + num(line_column_of(st.conv.current_text, statement_starts[earlier]).line) + u")";
      message += u" catches every token it would";
      send_warning(st, message, statement_starts[slot]);
      break;
    }
  }
}

// Ignored when no watcher is alive, when the watcher is for another EngineState, when the
// statement precedes this compilation, or when no hook listens. The vector grows on demand, and
// gaps are filled with 0: with first_statement 5, statement 7 uses slot 2, and slots 0 and 1 stay
// 0 until they are noted.
void note_statement_start(EngineState& st, int32_t statement, int32_t pos) {
  SchemaWarnings* w = t_current;
  if (!w || &w->st != &st || statement < w->first_statement || !diagnostics_wanted()) return;
  const size_t slot = static_cast<size_t>(statement - w->first_statement);
  if (w->statement_starts.size() <= slot) w->statement_starts.resize(slot + 1, 0);
  w->statement_starts[slot] = pos;
}

// Built once, on the first call, as a function-local static; each entry is {code, prefix,
// needs_more}, and known_action_code tries the entries in this order.
const std::vector<ActionCodeForm>& ActionCodeForms() {
  static const std::vector<ActionCodeForm> forms = {
      {u"&", true, false},
      {u"~", true, false},
      {u"U", true, false},
      {u"L", true, false},
      {u"T", true, false},
      {u"=", true, false},
      {u"n", false, false},
      {u"i", false, false},
      {u"I", true, false},
      {u"+", false, false},
      {u"*", false, false},
      {u"-", false, false},
      {u"end", false, false},
      {u"end_text", false, false},
      {u"stop", false, false},
      {u"<", false, false},
      {u"char", false, false},
      {u"2chars", false, false},
      {u"str", true, true},
      {u"byte", false, false},
      {u"word", false, false},
      {u"bword", false, false},
      {u"lword", false, false},
      {u"blword", false, false},
      {u"upto", false, false},
      {u"%c", true, false},
      {u"%d", true, false},
      {u"%h", true, false},
      {u"%o", true, false},
      {u"p", false, false},
      {u"compile_schema", false, false},
      {u"compile_project", false, false},
      {u"0", true, false},
      {u"1", true, false},
  };
  return forms;
}

bool known_action_code(const Text& code) {
  if (code.empty()) return false;
  for (const ActionCodeForm& f : ActionCodeForms()) {
    // A non-prefix form must match the whole code. A prefix form matches any code starting with
    // it, such as "Lname" by "L" or "%dc" by "%d", but "str" needs more: "str12" is known and
    // "str" alone is not. The comparison is case-sensitive.
    if (!f.prefix ? code == f.code
                  : code.compare(0, f.code.size(), f.code) == 0 && (!f.needs_more || code.size() > f.code.size()))
      return true;
  }
  return false;
}

void check_action_codes(EngineState& st, size_t first_record, int32_t pos) {
  if (!t_current || !diagnostics_wanted()) return;
  const auto& actions = st.schema.tables().actions;
  // Record 0 is never checked. Only records whose op is the alphabet's action mark are tested, and
  // every unknown code is reported at the same `pos`.
  for (size_t k = std::max<size_t>(first_record, 1); k < actions.size(); ++k) {
    const ActionRecord& r = actions[k];
    if (r.op != st.schema.alphabet().action_mark || known_action_code(r.part2)) continue;
    send_warning(st, u"unknown action code `" + r.part2 + u"`: no action of that name runs when it is met", pos);
  }
}

Text nearest_name(const Text& name, const std::vector<Text>& known) {
  // Both sides are lowercased, so "Debug" is at distance 0 from "debug". Only a strictly smaller
  // distance replaces the best so far, so on a tie the first known name wins.
  const Text folded = lower(name);
  Text best;
  size_t best_distance = 0;
  for (const Text& k : known) {
    const size_t d = edit_distance(folded, lower(k));
    if (best.empty() || d < best_distance) {
      best = k;
      best_distance = d;
    }
  }
  // A likely misspelling: a few edits, and fewer than a third of the name.
  const size_t limit = std::max<size_t>(1, std::min<size_t>(3, name.size() / 3));
  return best_distance <= limit ? best : Text();
}

void warn_unknown_command(EngineState& st, const Text& name, int32_t pos) {
  if (!t_current || !diagnostics_wanted()) return;
  std::vector<Text> names;
  std::vector<Text> listed;
  // Two parallel vectors: names are matched by `name`, and the suggestion is printed in the
  // `listed` form at the same index.
  for (const CommandName& c : CommandNames()) {
    names.push_back(c.name);
    listed.push_back(c.listed);
  }
  Text message = u"unknown option or command `" + name + u"`";
  const Text nearest = nearest_name(name, names);
  if (!nearest.empty()) {
    // nearest, when not empty, is always an element of names, so the search finds it.
    const auto at = std::find(names.begin(), names.end(), nearest) - names.begin();
    message += u"; did you mean `" + listed[static_cast<size_t>(at)] + u"`?";
  }
  send_warning(st, message, pos);
}

void warn_open_quote(EngineState& st, int32_t pos) {
  SchemaWarnings* w = t_current;
  if (!w || w->open_quote_reported || !diagnostics_wanted()) return;
  // Set before sending, so the warning is given once per compilation; a nested compilation has its
  // own watcher and its own flag.
  w->open_quote_reported = true;
  send_warning(st, u"quoted text still open at the end of the schema: everything after its quote is part of it", pos);
}

}  // namespace morvane

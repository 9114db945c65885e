// The compiled schema tables: the state table with its name index, the
// event-statement table, the action table, and state indexing.
// Tested in schema_tables_test.cpp.
#include "engine/model/schema_tables.h"

#include <algorithm>

#include "engine/base/errors.h"
#include "engine/model/output.h"
#include "engine/model/engine_state.h"

namespace morvane {

namespace {

// Slot 0 stays empty so that the array index equals the state slot, and InitSchemaTables copies
// slots 1..kReservedStates. The last name, "-n", is what IndexStates puts in place of an unknown
// state.
const char16_t* const kReservedNames[kReservedStates + 1] = {u"", u"-", u"*", u"-r", u"-schema", u"-s", u"-n"};

// Brings the name index up to the state table. The table only grows through
// RegisterState, so this is a no-op unless someone wrote the slots directly.
void sync_state_index(SchemaTables& t) {
  // Clamps to the names that really exist, since slot 0 holds no state. For example, with
  // state_count 8 but only 8 entries in state_names, count is 7.
  const int32_t count = std::min<int32_t>(t.state_count, static_cast<int32_t>(t.state_names.size()) - 1);
  // When the index covers more slots than now exist, it is rebuilt from slot 1 rather than
  // trimmed.
  if (t.indexed_states > count) {
    t.state_slot_by_name.clear();
    t.indexed_states = 0;
  }
  // emplace leaves an existing key alone, so a duplicate name keeps its first slot, the same
  // answer a linear search in slot order gives.
  for (int32_t i = t.indexed_states + 1; i <= count; ++i) t.state_slot_by_name.emplace(t.state_names[i], i);
  // max keeps indexed_states at 0 when state_names is empty and count is -1.
  t.indexed_states = std::max(count, 0);
}

ActionRecord builtin_event(const Text& type) {
  ActionRecord r;
  r.op = u"+";
  r.part2 = type;
  return r;
}

}  // namespace

// The index is brought up to date only when its count differs from state_count. Slot 0 is never
// indexed, so 0 can mean "not found".
int32_t FindState(EngineState& st, const Text& name) {
  if (st.schema.tables().indexed_states != st.schema.tables().state_count) sync_state_index(st.schema.edit_tables());
  const SchemaTables& t = st.schema.tables();
  auto it = t.state_slot_by_name.find(name);
  return it == t.state_slot_by_name.end() ? 0 : it->second;
}

int32_t RegisterState(EngineState& st, const Text& name) {
  // A known name returns its slot without growing the table, so RegisterState never creates
  // duplicates.
  if (int32_t found = FindState(st, name)) return found;
  SchemaTables& t = st.schema.edit_tables();
  // The limit is checked before the increment, so a refused name leaves state_count unchanged.
  if (t.state_count >= kMaxStates) raise_error(kErrSubscript, u"Subscript out of range");
  ++t.state_count;
  if (static_cast<int32_t>(t.state_names.size()) <= t.state_count) t.state_names.resize(t.state_count + 1);
  t.state_names[t.state_count] = name;
  t.state_slot_by_name.emplace(name, t.state_count);
  // FindState synced the index just above, so adding this one entry keeps it complete.
  t.indexed_states = t.state_count;
  return t.state_count;
}

void NewEventStatement(EngineState& st) {
  SchemaTables& t = st.schema.edit_tables();
  ++t.event_count;
  // Keep a slot for every counted statement, the refused one included, so
  // that slots 1..event_count can always be read.
  if (static_cast<int32_t>(t.events.size()) <= t.event_count) t.events.resize(t.event_count + 1);
  // Resets the slot so that first_action 0 means the statement has no actions yet.
  t.events[t.event_count] = EventStatement{};
  // Raised only after the slot exists. With kEventSlots 1000, the 999th call passes and the 1000th
  // raises with event_count already at 1000.
  if (t.event_count >= kEventSlots) raise_engine_error(u"attempted to go out of event array limit " + num(kEventSlots));
}

void AppendActionRecord(EngineState& st, const Text& op, const Cluster& c, int32_t count, int32_t shift) {
  SchemaTables& t = st.schema.edit_tables();
  // Record 0 is a placeholder, so real records start at 1 and first_action 0 can mean "none".
  if (t.actions.empty()) t.actions.emplace_back();
  // Cluster parts are read from index 1. Indices past the cluster's end read as an empty text.
  auto part = [&](size_t i) -> const Text& {
    static const Text empty;
    return i < c.parts.size() ? c.parts[i] : empty;
  };
  auto kind = [&](size_t i) -> Text { return i < c.kinds.size() ? c.kinds[i] : Text(u"p"); };

  ActionRecord r;
  r.op = op;
  r.part1 = part(1);
  r.qual1 = kind(1);
  // part1 is always copied. Later parts are copied only up to count, and only parts 1 and 4 keep
  // their kinds.
  if (count > 1) r.part2 = part(2);
  if (count > 2) r.part3 = part(3);
  if (count > 3) {
    r.part4 = part(4);
    r.qual4 = kind(4);
  }
  r.state_shift = shift;
  r.state_index = 0;
  t.actions.push_back(std::move(r));

  const int32_t n = static_cast<int32_t>(t.actions.size()) - 1;
  // A record appended while no statement is open, or without its slot, belongs to no statement.
  if (t.event_count >= 1 && t.event_count < static_cast<int32_t>(t.events.size())) {
    EventStatement& e = t.events[t.event_count];
    if (e.first_action == 0) e.first_action = n;
    e.last_action = n;
  }
  if (st.host.control.debug) trace_record(st, t.actions.back());
}

void InitSchemaTables(EngineState& st) {
  SchemaTables& t = st.schema.edit_tables();
  t.state_names.assign(kReservedStates + 1, Text());
  // Reserving up to kMaxStates keeps registration within the limit from reallocating.
  t.state_names.reserve(kMaxStates + 1);
  for (int32_t i = 1; i <= kReservedStates; ++i) t.state_names[i] = kReservedNames[i];
  t.state_count = kReservedStates;
  t.state_slot_by_name.clear();
  t.indexed_states = 0;
  sync_state_index(t);

  t.events.assign(1, EventStatement{});
  t.event_count = 0;

  // Placeholder 0 and the two built-in records at 1 and 2 mean the first appended record is number
  // 3.
  t.actions.assign(1, ActionRecord{});
  t.actions.push_back(builtin_event(u"bot"));
  t.actions.push_back(builtin_event(u"bop"));
}

void IndexStates(EngineState& st) {
  SchemaTables& t = st.schema.edit_tables();
  const Text& sep = st.schema.alphabet().cluster_separator;
  // Statements beyond the existing slots are skipped.
  const int32_t last_event = std::min<int32_t>(t.event_count, static_cast<int32_t>(t.events.size()) - 1);
  for (int32_t i = 1; i <= last_event; ++i) {
    const EventStatement& e = t.events[i];
    if (e.first_action != 0) {
      if (st.host.control.debug) {
        trace(st, u"EVENT " + e.pattern_text + sep + e.pattern_type);
        if (st.host.control.ddebug) trace(st, u" :" + num(e.first_action) + u"::::" + num(e.last_action) + u": ");
      }
      const int32_t first = std::max(e.first_action, 1);
      // The stored range is clamped to existing records.
      const int32_t last = std::min<int32_t>(e.last_action, static_cast<int32_t>(t.actions.size()) - 1);
      for (int32_t r = first; r <= last; ++r) {
        // Yields once per record so the host keeps running during long schemas.
        yield_to_host(st);
        ActionRecord& rec = t.actions[r];
        // Only these two ops carry a state name in part1.
        if (rec.op != kAbsoluteStateOp && rec.op != st.schema.alphabet().state_escape) continue;
        rec.state_index = FindState(st, rec.part1);
        if (st.host.control.ddebug) trace(st, u"state=" + rec.part1 + u" index:" + num(rec.state_index));
        if (rec.state_index == 0) {
          writeln(st, u"WARNING: in EVENT #" + num(i) + u" " + e.pattern_text + sep + e.pattern_type);
          // The queue position counts from the statement's first record. For example, record 6 in
          // a statement starting at 3 is element 4.
          writeln(st, u"Queue " + num(r - e.first_action + 1) + u"(th) element" + CRLF + rec.part1 + CRLF +
                          u",which is state, does not have own explicit events ... " + CRLF +
                          u"Replacing it with non-specified event " + u"-n" + CRLF);
          rec.part1 = u"-n";
          rec.state_index = kStateUnknown;
        }
      }
    }
    // The stop flag is read only between statements, so a stopped run still finishes the current
    // statement.
    if (st.host.control.projects_stopped) break;
  }
}

}  // namespace morvane

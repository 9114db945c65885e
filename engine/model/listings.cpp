// Listings of the compiled schema and of the run state. They only read the
// tables and the run state. Tested in listings_test.cpp.
#include "engine/model/listings.h"

#include <algorithm>

#include "engine/base/errors.h"
#include "engine/model/output.h"
#include "engine/model/engine_state.h"

namespace morvane {

namespace {

// The name of state `index`, or the empty text for an index outside the table.
Text state_name(const EngineState& st, int32_t index) {
  // Both the declared state_count and the real size of state_names bound the index. If the count
  // exceeds the names held, the result is empty text rather than a read past the end. An index of
  // 0 or below also gives empty text.
  const SchemaTables& t = st.schema.tables();
  if (index < 1 || index > t.state_count || index >= static_cast<int32_t>(t.state_names.size())) return Text();
  return t.state_names[index];
}

}  // namespace

// The line is two blanks, the op, three blanks, the first part with a non-"p" qualifier, then
// ".part2.part3." and the fourth part. For example, op ":" with parts "x" and "&" gives "  :
// x.&..".
Text record_text(EngineState& st, const ActionRecord& record) {
  Text line = u"  " + record.op + u"   ";
  // The state escape is read from the alphabet on each call, so setting another escape changes
  // which ops get a resolved name and a shift.
  const bool state_op = record.op == kAbsoluteStateOp || record.op == st.schema.alphabet().state_escape;
  Text name = record.part1;
  if (state_op) {
    // An index below 1 has not been resolved yet, so part1 is shown with a marker.
    if (record.state_index < 1) {
      name = record.part1 + u"(not indexed yet) ";
    } else if (record.state_index <= st.schema.tables().state_count) {
      name = state_name(st, record.state_index);
      // The name comes from the table, not from part1. Detailed debug adds the index, as in
      // "main(7)".
      if (st.host.control.ddebug) name += u"(" + num(record.state_index) + u")";
    } else {
      name = u"(exception: state index" + num(record.state_index) + u" is greater than indexed states number.)";
    }
  }
  line += name;
  // "p" is the plain qualifier and is left out; any other is shown after a slash.
  if (record.qual1 != u"p") line += u"/" + record.qual1;
  line += u"." + record.part2 + u"." + record.part3 + u".";
  // The fourth slot is skipped only when part4 is empty and its qualifier is "p". An empty part4
  // qualified "P" still gives "./P".
  if (!(record.part4.empty() && record.qual4 == u"p")) {
    line += record.part4;
    if (record.qual4 != u"p") line += u"/" + record.qual4;
  }
  if (state_op) line += u"  state_shift=" + num(record.state_shift);
  return line;
}

void list_event(EngineState& st, int32_t i) {
  const SchemaTables& t = st.schema.tables();
  // Both bounds raise an error before anything is written. A negative or unstored index then
  // returns silently.
  if (i > t.event_count) raise_engine_error(u"Event number is greated than events' quantity.");
  if (i > kEventSlots) raise_engine_error(u"Event number is greated than Ubound_es_M.");
  if (i < 0 || i >= static_cast<int32_t>(t.events.size())) return;
  const EventStatement& e = t.events[i];

  writeln(st, u"");
  writeln(st, u"EVENT-STATEMENT " + num(i));

  write(st, u"     nest  ");
  Text nest;
  // Clamping keeps a bad stored length from reading outside the nest array.
  const int32_t length = std::clamp(e.nest_length, 0, kMaxNestLength);
  for (int32_t k = 1; k <= length; ++k) {
    if (st.host.control.ddebug) nest += num(e.nest[k]) + u":";
    nest += state_name(st, e.nest[k]) + u"      ";
  }
  writeln(st, nest);

  write(st, u"  pattern  ");
  write(st, token_form(e.pattern_text));
  write(st, st.schema.alphabet().cluster_separator);
  write(st, e.pattern_type);
  if (!e.value_flag) write(st, u"/V");

  writeln(st, u"");
  write(st, u"    scope  ");
  write(st, e.scope);

  // A statement without actions ends its scope line with a blank and lists no queue.
  if (e.first_action < 1) {
    writeln(st, u" ");
    return;
  }
  writeln(st, u"");
  write(st, u"    queue  ");
  if (st.host.control.ddebug) write(st, u" :" + num(e.first_action) + u"::::" + num(e.last_action) + u":");
  // The last action is capped at the actions table, so a stale range cannot overrun it.
  const int32_t last = std::min<int32_t>(e.last_action, static_cast<int32_t>(t.actions.size()) - 1);
  for (int32_t r = e.first_action; r <= last; ++r) writeln(st, escape_form(record_text(st, t.actions[r])));
  writeln(st, u" ");
}

void list_compiled_schema(EngineState& st) {
  print_block(st, CRLF + u"COMPILED SCHEMA:");
  for (int32_t i = 1; i <= st.schema.tables().event_count; ++i) list_event(st, i);
  print_block(st, u"COMPILED SCHEMA END");
}

Text queue_listing(EngineState& st) {
  Text out;
  const GlobalQueue& q = st.conv.queue;
  // The count is capped at the allocated slots, because slots grow on demand and may be fewer than
  // count claims.
  const int32_t count = std::min<int32_t>(q.count, static_cast<int32_t>(q.slots.size()) - 1);
  for (int32_t i = 1; i <= count; ++i) {
    if (st.host.control.ddebug) out += num(i) + u"/ ";
    out += record_text(st, q.slots[i]);
    out += CRLF;
    // Yielding once per line keeps the host responsive while a long queue is listed.
    yield_to_host(st);
  }
  return out;
}

Text nest_text(EngineState& st) {
  Text out;
  // at() returns 0 for unallocated levels, and state_name gives empty text for 0, so each such
  // level adds only a blank.
  for (int32_t level = 1; level <= st.conv.nest.depth; ++level) {
    out += state_name(st, st.conv.nest.at(level));
    out += u' ';
  }
  return out;
}

void list_current_values(EngineState& st) {
  trace(st, CRLF + u"Current Values for ... ");
  trace(st, u"TOKEN:" + token_form(st.conv.token.token));
  trace(st, u"TYPE :" + st.conv.token.type);
}

}  // namespace morvane

// The queue processor: pops the global queue depth-first. A record either
// moves the nest, raises an event that is recognised at once (its actions go
// on top of the queue, so the queue acts as a call stack of actions), or runs a
// convert-time action. Tested in queue_processor_test.cpp.
#include "engine/runtime/queue_processor.h"

#include <algorithm>
#include <new>
#include <utility>

#include "engine/base/errors.h"
#include "engine/model/listings.h"
#include "engine/model/output.h"
#include "engine/diagnostics/reports.h"
#include "engine/model/engine_state.h"
#include "engine/program/operands.h"
#include "engine/runtime/actions.h"
#include "engine/runtime/recognition.h"
#include "engine/runtime/tokenizer.h"

namespace morvane {

namespace {

// Pops the record the queue mode selects: false when the queue is empty;
// otherwise `record` points at the popped slot, or is null when a test left
// no alternative to run. The popped record is used in its slot, which lies
// above the new count: a record that pushes others (an event, or a schema
// compiled at convert time) reads nothing of itself after the push.
bool pop_record(EngineState& st, ActionRecord*& record) {
  GlobalQueue& q = st.conv.queue;
  if (q.count < 1) return false;
  int32_t slot = q.count;
  int32_t taken = 1;
  if (!q.mode.empty()) {
    if (q.mode == u"1") {
      taken = 2;  // the top record runs, the one below it is the dropped alternative
    } else if (q.mode == u"2") {
      slot = q.count - 1;  // the record below the top runs, the top one is dropped
      taken = 2;
    }
    q.mode.clear();
  }
  q.count = std::max(0, q.count - taken);
  record = slot >= 1 && slot < static_cast<int32_t>(q.slots.size()) ? &q.slots[slot] : nullptr;
  return true;
}

// Is `t` the one-character text `ch`? (No length scan of a literal.)
inline bool is_one(const Text& t, char16_t ch) { return t.size() == 1 && t[0] == ch; }

// Equal texts; a plain loop over the (mostly one-character) operation codes.
inline bool same(const Text& a, const Text& b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char16_t* p = a.data();
  const char16_t* q = b.data();
  for (size_t k = 0; k < n; ++k)
    if (p[k] != q[k]) return false;
  return true;
}

bool is_event_op(const EngineState& st, const Text& op) {
  return same(op, st.schema.alphabet().event_mark) || same(op, st.schema.alphabet().late_event_mark);
}

// Raises the event of an event or late-event record. Returns false for "stop".
bool raise_event(EngineState& st, ActionRecord& record) {
  const bool late =
      same(record.op, st.schema.alphabet().late_event_mark) && !same(record.op, st.schema.alphabet().event_mark);
  if (late && is_one(record.part2, u'-')) {
    // Skip one token of the text; the current token stays what it was.
    Text token = st.conv.token.token;
    Text type = st.conv.token.type;
    FindToken(st, Text(), false);
    st.conv.token.token = std::move(token);
    st.conv.token.type = std::move(type);
    return true;
  }
  if (late && is_one(record.part2, u'+')) {
    // The next token becomes current without being recognised.
    FindToken(st, Text(), false);
    return true;
  }
  // A late event with an empty plain part1 keeps the current token. The parts
  // are copied, not moved: the token keeps its buffer and the queue slot keeps
  // its own for the next record pushed there, so neither allocates per event.
  if (!late || !record.part1.empty() || is_one(record.qual1, u'P')) st.conv.token.token = record.part1;
  st.conv.token.type = record.part2;
  if (is_one(st.conv.token.type, u'a')) FindToken(st, Text(), false);
  proc_Instruction(st);
  return pass_gate(st);
}

// One record; false when the processor must return.
bool process_one(EngineState& st, ActionRecord& record) {
  if (st.host.control.debug) {
    trace(st, u"NEST= " + nest_text(st));
    trace(st, u"  PROCESSING: ");
    trace_record(st, record);
  }
  const Text& op = record.op;
  if (same(op, st.schema.alphabet().state_escape) || same(op, kAbsoluteStateOp)) {
    apply_nest_record(st, record);
    return true;
  }
  if (is_one(record.qual1, u'V')) record.part1 = EvaluateOperand(st, record.part1);
  if (is_one(record.qual4, u'V')) record.part4 = EvaluateOperand(st, record.part4);
  if (is_event_op(st, op)) return raise_event(st, record);
  if (same(op, st.schema.alphabet().action_mark)) {
    run_action(st, record);
    return true;
  }
  raise_engine_error(u"Unknown convert-time action `" + op + u"`.");
}

}  // namespace

void apply_nest_record(EngineState& st, const ActionRecord& record) {
  Nest& nest = st.conv.nest;
  long long depth = is_absolute_state_op(record.op) ? static_cast<long long>(record.state_shift)
                                                    : static_cast<long long>(nest.depth) + record.state_shift;
  // The ceiling holds for absolute moves too, and the depth is left as it was,
  // so that the report of the error can still show the nest.
  if (depth > kNestCeiling) raise_engine_error(u"Nest is greater than 1000000.");
  if (depth < 1) depth = 1;
  if (record.state_index == 0) raise_engine_error(u"Bug in Tolvo: Unindexed State.");
  if (nest.capacity < depth) {
    nest.capacity = static_cast<int32_t>(depth);
    nest.slots.resize(static_cast<size_t>(depth) + 1, 0);
  }
  nest.depth = static_cast<int32_t>(depth);
  if (record.state_index != kStateAny) nest.slots[nest.depth] = record.state_index;
  st.conv.counters.max_nest = std::max(st.conv.counters.max_nest, nest.depth);
}

void reset_nest(EngineState& st) {
  Nest& nest = st.conv.nest;
  if (nest.slots.size() < 2) {
    nest.slots.assign(kNestCapacityAtStart + 1, 0);
    nest.capacity = kNestCapacityAtStart;
  }
  nest.depth = 1;
  nest.slots[1] = kStateRoot;
  st.conv.counters.max_nest = std::max(st.conv.counters.max_nest, nest.depth);
  clear_queue(st);
}

bool process_record(EngineState& st, ActionRecord& record) { return process_one(st, record); }

void proc_Queue(EngineState& st) {
  for (;;) {
    if (!pass_gate(st)) return;
    const bool go_on = queue_guarded(st, [&] {
      ActionRecord* record = nullptr;
      if (!pop_record(st, record)) return false;
      return record ? process_one(st, *record) : true;
    });
    if (!go_on) return;
  }
}

}  // namespace morvane

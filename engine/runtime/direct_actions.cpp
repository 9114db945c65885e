// Running a recognised statement's actions without the global queue, for the
// statements whose actions cannot tell the difference (see direct_actions.h).
// The step gates are passed exactly where the queue processor passes them, so
// a suspended or stopped run sees the same steps; an error leaves the actions
// not yet run on the queue, as the queue processor would. Tested in
// direct_actions_test.cpp against the queue.
#include "engine/runtime/direct_actions.h"

#include <algorithm>
#include <utility>

#include "engine/model/engine_state.h"
#include "engine/runtime/actions.h"
#include "engine/model/global_queue.h"
#include "engine/runtime/queue_processor.h"
#include "engine/runtime/runtime_cache.h"

namespace morvane {

namespace {

inline bool is_one(const Text& t, char16_t ch) { return t.size() == 1 && t[0] == ch; }

DirectKind classify(const EngineState& st, const ActionRecord& r) {
  const SchemaAlphabet& a = st.schema.alphabet();
  // Events are rewritten when they are queued and act on the queue.
  if (r.op == a.event_mark) return DirectKind::queued;
  if (r.op == a.state_escape || r.op == kAbsoluteStateOp) return DirectKind::nest;
  if (r.op == a.late_event_mark || r.op != a.action_mark) return DirectKind::queued;
  if (is_one(r.qual1, u'V') || is_one(r.qual4, u'V')) return DirectKind::general;
  if (is_one(r.part2, u'&'))
    return r.part1.empty() && is_one(r.qual1, u'p') ? DirectKind::emit_token : DirectKind::emit_text;
  if (is_one(r.part2, u'n')) return DirectKind::nothing;
  if (is_one(r.part2, u'p'))
    return r.part3.size() >= 2 && r.part3[0] == u'+' && r.part4.size() == 1 && r.part4[0] >= u'0' &&
                   r.part4[0] <= u'9' && is_one(r.qual4, u'p')
               ? DirectKind::counter
               : DirectKind::program;
  return DirectKind::general;
}

DirectKind kind_of(EngineState& st, RuntimeCache& c, int32_t n) {
  auto& kinds = c.action_kinds;
  if (kinds.size() <= static_cast<size_t>(n)) {
    kinds.resize(st.schema.tables().actions.size(), 0);
    c.counter_slots.resize(st.schema.tables().actions.size(), 0);
  }
  uint8_t& k = kinds[static_cast<size_t>(n)];
  if (k == 0) k = static_cast<uint8_t>(classify(st, st.schema.tables().actions[static_cast<size_t>(n)]));
  return static_cast<DirectKind>(k);
}

uint8_t plan_statement(EngineState& st, RuntimeCache& c, int32_t i) {
  const EventStatement& e = st.schema.tables().events[static_cast<size_t>(i)];
  if (e.first_action == 0) return kPlanEmitsOnly;
  const int32_t last = e.last_action;
  if (e.first_action < 1 || last < e.first_action || static_cast<size_t>(last) >= st.schema.tables().actions.size())
    return kPlanQueued;
  if (last - e.first_action + 1 >= kMaxQueue) return kPlanQueued;
  bool emits_only = true;
  bool program_last = false;
  for (int32_t n = e.first_action; n <= last; ++n) {
    switch (kind_of(st, c, n)) {
      case DirectKind::nothing:
      case DirectKind::emit_token:
      case DirectKind::emit_text: break;
      case DirectKind::nest: emits_only = false; break;
      case DirectKind::program:
      case DirectKind::counter:
        if (n != last) return kPlanQueued;
        program_last = emits_only;
        emits_only = false;
        break;
      case DirectKind::general:
        if (n != last) return kPlanQueued;
        emits_only = false;
        break;
      default: return kPlanQueued;
    }
  }
  if (emits_only) return kPlanEmitsOnly;
  return program_last ? kPlanProgramLast : kPlanDirect;
}

// How a run of tokens takes the statement (StatementPlan::shape).
uint8_t shape_of(const RuntimeCache& c, const StatementPlan& p) {
  const auto kind = [&](int32_t n) { return static_cast<DirectKind>(c.action_kinds[static_cast<size_t>(n)]); };
  if (p.plan == kPlanProgramLast && p.first_action == p.last_action && kind(p.first_action) == DirectKind::counter)
    return kShapeCounter;
  if (p.plan == kPlanDirect) {
    // Emits and nest moves only.
    for (int32_t n = p.first_action; n <= p.last_action; ++n) {
      const DirectKind k = kind(n);
      if (k != DirectKind::nothing && k != DirectKind::emit_token && k != DirectKind::emit_text &&
          k != DirectKind::nest)
        return kShapeNone;
    }
    return kShapeMoves;
  }
  if (p.plan != kPlanEmitsOnly) return kShapeNone;
  if (p.first_action == 0) return kShapeNothing;
  bool any = false;
  for (int32_t n = p.first_action; n <= p.last_action; ++n)
    if (kind(n) != DirectKind::nothing) any = true;
  if (!any) return kShapeNothing;
  if (p.first_action == p.last_action && kind(p.first_action) == DirectKind::emit_token) return kShapeToken;
  return kShapeEmits;
}

}  // namespace

// After an error at action `failed`: the actions after it go under whatever
// the failed action queued, as they would have been waiting there.
void queue_rest(EngineState& st, int32_t failed, int32_t last) {
  const int32_t rest = last - failed;
  if (rest <= 0) return;
  GlobalQueue& q = st.conv.queue;
  const int32_t above = q.count;
  const int32_t total = std::min(above + rest, kMaxQueue);
  if (q.slots.size() <= static_cast<size_t>(total)) q.slots.resize(static_cast<size_t>(total) + 1);
  const int32_t kept = total - rest;  // records of the failed action that still fit above
  std::move_backward(q.slots.begin() + 1, q.slots.begin() + 1 + kept, q.slots.begin() + 1 + total);
  for (int32_t k = 1; k <= rest; ++k)
    q.slots[static_cast<size_t>(k)] = st.schema.tables().actions[static_cast<size_t>(last - k + 1)];
  q.count = total;
  st.conv.counters.max_queue = std::max(st.conv.counters.max_queue, q.count);
}

bool plan_for_direct_run(EngineState& st, int32_t i) {
  RuntimeCache& c = *st.schema.indexes.cache;  // validated by the recognition just done
  auto& plans = c.statement_plans;
  if (plans.size() <= static_cast<size_t>(i)) plans.resize(st.schema.tables().events.size());
  StatementPlan& p = plans[static_cast<size_t>(i)];
  if (p.plan == kPlanUnknown) {
    const EventStatement& e = st.schema.tables().events[static_cast<size_t>(i)];
    p.plan = plan_statement(st, c, i);
    p.first_action = e.first_action;
    p.last_action = e.last_action;
    p.shape = shape_of(c, p);
    p.queued = p.first_action == 0 ? 0 : p.last_action - p.first_action + 1;
    p.gates = static_cast<uint16_t>(p.first_action == 0 ? 1 : std::min<int32_t>(p.queued + 2, 0xFFFF));
    if (p.first_action > 0) {
      uint64_t units = 0;
      for (int32_t n = p.first_action; n <= p.last_action; ++n) {
        const auto kind = static_cast<DirectKind>(c.action_kinds[static_cast<size_t>(n)]);
        if (kind == DirectKind::emit_token)
          ++p.token_emits;
        else if (kind == DirectKind::emit_text)
          units += st.schema.tables().actions[static_cast<size_t>(n)].part1.size();
      }
      p.text_units = static_cast<uint32_t>(std::min<uint64_t>(units, 0xFFFFFFFFu));
    }
  }
  return p.plan >= kPlanDirect;
}

bool emit_rest(EngineState& st, int32_t n, int32_t last) {
  const RuntimeCache& c = *st.schema.indexes.cache;
  for (; n <= last; ++n) {
    const bool more = direct_step(st, n, last, [&] {
      direct_emit_action(st, static_cast<DirectKind>(c.action_kinds[static_cast<size_t>(n)]), n);
      return true;
    });
    if (!more) return false;
  }
  return true;
}

bool run_program_last(EngineState& st, int32_t n, bool* views_kept) {
  bool program_operator = false;
  const bool more = direct_step(st, n, n, [&] {
    program_operator = run_program_statement(st, st.schema.tables().actions[static_cast<size_t>(n)]);
    return true;
  });
  if (!more) return true;
  if (views_kept) *views_kept = program_operator;
  // The queue processor's last gate, before it finds the queue empty.
  return pass_gate(st);
}

bool run_statement_gated(EngineState& st, int32_t i, bool* views_kept) {
  bool kept_scratch = false;
  bool& kept = views_kept ? *views_kept : kept_scratch;
  kept = false;
  const EventStatement& e = st.schema.tables().events[static_cast<size_t>(i)];
  RuntimeCache& c = *st.schema.indexes.cache;
  const int32_t last = e.last_action;
  const uint8_t plan = c.statement_plans[static_cast<size_t>(i)].plan;
  if (!pass_gate(st)) return false;  // the dialog's own gate
  if (e.first_action == 0) {
    kept = true;
    return true;
  }
  bool program_operator = false;
  for (int32_t n = e.first_action; n <= last; ++n) {
    if (!pass_gate(st)) return false;
    const DirectKind kind = static_cast<DirectKind>(c.action_kinds[static_cast<size_t>(n)]);
    const bool more = direct_step(st, n, last, [&] {
      const ActionRecord& r = st.schema.tables().actions[static_cast<size_t>(n)];
      switch (kind) {
        case DirectKind::emit_token:
        case DirectKind::emit_text: direct_emit_action(st, kind, n); break;
        case DirectKind::nest: apply_nest_record(st, r); break;
        case DirectKind::general: {
          // Run from the slot it would have been popped from, as the queue does.
          GlobalQueue& q = st.conv.queue;
          if (q.slots.size() < 2) q.slots.resize(2);
          copy_record(q.slots[1], r);
          return process_record(st, q.slots[1]);
        }
        case DirectKind::program:
        case DirectKind::counter:
          // As process_record would run it: nothing to evaluate, debug is
          // off. A program statement never compiles, so the record stays
          // where it is while it runs.
          program_operator = run_program_statement(st, r);
          break;
        default: break;
      }
      return true;
    });
    if (!more) return true;
  }
  // What the views read is unchanged after emits and a program operator.
  kept = plan == kPlanEmitsOnly || (plan == kPlanProgramLast && program_operator);
  // The queue processor's last gate, before it finds the queue empty.
  return pass_gate(st);
}

}  // namespace morvane

// Internal header of the morvane engine.
// Running a recognised statement's actions without the global queue. When the
// queue is empty, a statement whose actions only emit text, do nothing or move
// the nest (and whose last action may be any convert-time action) behaves the
// same whether its records are pushed and popped or simply run in order: none
// of those actions can see the queue, and the last one runs with the queue as
// empty as it would be after its own pop. The dialog runs such statements
// directly; every other statement goes through the queue as before.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/model/engine_state.h"
#include "engine/program/counter.h"
#include "engine/runtime/actions.h"
#include "engine/runtime/queue_processor.h"
#include "engine/runtime/runtime_cache.h"

// Internal to the library: calls from inside it bind directly, never through the PLT.
#pragma GCC visibility push(hidden)

namespace morvane {

/// How one action record runs without the queue.
enum class DirectKind : uint8_t {
  unknown = 0,  ///< not classified yet
  queued,       ///< events, or anything else that must go through the queue
  nothing,      ///< ":n"
  emit_token,   ///< ":&" of the current token
  emit_text,    ///< ":&" of a fixed text
  nest,         ///< a relative or absolute nest move
  program,      ///< ":p" with plain parts: allowed as the last action only
  counter,      ///< a program statement "+name.d" (one written digit): as program
  general,      ///< any other convert-time action: allowed as the last action only
};

/// The plans of statements, cached with the runtime indexes.
inline constexpr uint8_t kPlanUnknown = 0;
inline constexpr uint8_t kPlanQueued = 1;       ///< the actions go through the queue
inline constexpr uint8_t kPlanDirect = 2;       ///< they run without it
inline constexpr uint8_t kPlanEmitsOnly = 3;    ///< direct, and nothing but emits and ":n"
inline constexpr uint8_t kPlanProgramLast = 4;  ///< direct: emits and ":n", then a program statement

/// Plans statement i on first use (see runs_directly).
bool plan_for_direct_run(EngineState& st, int32_t i);

/// True when statement i's actions can run without the queue (cached with the
/// runtime indexes; the alphabet and the compiled actions are what it reads).
/// Call it right after recognition, which validated the indexes.
inline bool runs_directly(EngineState& st, int32_t i) {
  const auto& plans = st.schema.indexes.cache->statement_plans;
  if (static_cast<size_t>(i) < plans.size() && plans[static_cast<size_t>(i)].plan != kPlanUnknown)
    return plans[static_cast<size_t>(i)].plan >= kPlanDirect;
  return plan_for_direct_run(st, i);
}

/// True when an emit appends straight to the result: no pending prefix, no
/// open stream, no output to the console. Emits do not change any of them.
inline bool plain_emits(const EngineState& st) {
  const ConversionState& cs = st.conv.actions;
  return cs.pending_prefix.empty() && cs.streams.empty() && !st.schema.options().output_text_to_console;
}

/// Appends an emitted text to the result (when plain_emits); on failure the
/// result is as it was.
[[gnu::always_inline]] inline void append_to_result(EngineState& st, const Text& v) {
  Text& r = st.conv.result;
  if (r.size() + v.size() > r.capacity()) [[unlikely]]
    st.conv.spill.make_room(r, v.size());
  if (v.size() == 1)
    r.push_back(v[0]);
  else
    r.append(v);
}

/// Emits a text as ":&" does: after the pending prefix, to the streams or the result.
inline void direct_emit(EngineState& st, const Text& v) {
  if (plain_emits(st))
    append_to_result(st, v);
  else
    emit_value(st, v);
}

/// Runs action n of kind emit_token or emit_text; any other kind does nothing.
inline void direct_emit_action(EngineState& st, DirectKind kind, int32_t n) {
  if (kind == DirectKind::emit_token)
    direct_emit(st, st.conv.token.token);
  else if (kind == DirectKind::emit_text)
    direct_emit(st, st.schema.tables().actions[static_cast<size_t>(n)].part1);
}

/// Whether counters may run directly now: the quick paths are on and program
/// tracing is off. Makes the cache's counter slots those of the current
/// variables (see direct_count). Nothing a counter does changes either.
[[gnu::always_inline]] inline bool counters_ready(EngineState& st, RuntimeCache& c) {
  const VariableStore& vs = st.conv.vars;
  if (!vs.quick_paths || st.host.control.pdebug) return false;
  if (c.counter_epoch != vs.epoch) {
    std::fill(c.counter_slots.begin(), c.counter_slots.end(), 0);
    c.counter_epoch = vs.epoch;
  }
  return true;
}
/// direct_count after counters_ready, for an action the cache has classified.
[[gnu::always_inline]] inline bool count_ready(EngineState& st, RuntimeCache& c, int32_t n) {
  const ActionRecord& r = st.schema.tables().actions[static_cast<size_t>(n)];
  int32_t& slot = c.counter_slots[static_cast<size_t>(n)];
  if (slot == 0) {
    slot = CounterSlot(st, TextView(r.part3).substr(1));
    if (slot == 0) return false;
  }
  return CountInSlotQuick(st.conv.vars, slot, r.part4[0] - u'0');
}
/// Runs counter action n (DirectKind::counter) on the slot its name had when
/// it last ran: the slot of a plain name stays while the variables live (their
/// epoch) and the alphabet is the same (the cache). False, with nothing done,
/// when the statement must run through proc_Program.
[[gnu::always_inline]] inline bool direct_count(EngineState& st, RuntimeCache& c, int32_t n) {
  if (static_cast<size_t>(n) >= c.counter_slots.size()) return false;
  return counters_ready(st, c) && count_ready(st, c, n);
}
/// After an error at action `failed` of a statement whose actions end at
/// `last`: the actions after it go on the queue, under whatever the failed
/// action queued, as they would have been waiting there.
void queue_rest(EngineState& st, int32_t failed, int32_t last);

/// Runs action n of a statement whose actions end at `last` as the queue
/// processor runs a popped record: body() does the action; an error is
/// reported as the processor reports it, after the actions not yet run were
/// put on the queue. False when the statement's run ends here: after an
/// error, or once what the action queued has run from the queue.
template <class F>
inline bool direct_step(EngineState& st, int32_t n, int32_t last, F&& body) {
  const bool go_on = queue_guarded(st, [&] {
    try {
      return body();
    } catch (...) {
      // The error report shows the queue: the actions not run are waiting there.
      queue_rest(st, n, last);
      throw;
    }
  });
  // The queue processor returns here; the actions not run wait on the queue.
  if (!go_on) return false;
  if (st.conv.queue.count > 0) {
    // An exception event runs first, then the actions after this one; or
    // what the action queued runs, as from the queue.
    proc_Queue(st);
    return false;
  }
  return true;
}

/// The emits of a statement from action n to `last`, each run as the queue
/// processor runs it (its gates already passed). True when they all ran.
bool emit_rest(EngineState& st, int32_t n, int32_t last);

/// Program statement n, a statement's only action, run as the queue processor
/// runs it (the gates before it already passed), then the queue's last gate.
/// Sets *views_kept (when given) true when it was a program operator.
bool run_program_last(EngineState& st, int32_t n, bool* views_kept);

/// run_statement_directly without its shortcuts.
bool run_statement_gated(EngineState& st, int32_t i, bool* views_kept);

/// Runs statement i's actions in order, with the step gates the queue
/// processor would pass, after the dialog's own gate. The queue must be empty,
/// its mode empty. When it returns, the queue processor has had its turn: the
/// dialog reads the next token. Returns false when a gate says the text ended.
/// `views_kept`, when given, is set true when the actions ran to their end
/// and changed nothing the runtime's views read (only emits and ":n", or those
/// then a program operator); the host may still have run at a gate.
[[gnu::always_inline]] inline bool run_statement_directly(EngineState& st, int32_t i, bool* views_kept = nullptr) {
  RuntimeCache& c = *st.schema.indexes.cache;
  const StatementPlan& e = c.statement_plans[static_cast<size_t>(i)];
  if (e.first_action != 0 && e.plan == kPlanEmitsOnly) {
    // Emits cannot end the text or call the host: when none of the gates
    // (the dialog's, one per action, the queue's last) reaches a full step
    // gate, they are passed together.
    RunControl& rc = st.host.control;
    const int32_t last = e.last_action;
    const uint32_t gates = static_cast<uint32_t>(last - e.first_action) + 3;
    const uint32_t ticks = st.conv.actions.gate_ticks;
    if (!rc.suspend.load(std::memory_order_relaxed) && (ticks % kGateStride) + gates < kGateStride) {
      if (views_kept) *views_kept = false;
      if (rc.text_terminated.load(std::memory_order_relaxed)) return false;
      st.conv.actions.gate_ticks = ticks + gates;
      int32_t n = e.first_action;
      if (plain_emits(st)) {
        // Straight into the result. An append that fails leaves the result as
        // it was, so the failed action runs again below, where its error is
        // reported as the queue processor reports it.
        try {
          for (; n <= last; ++n) {
            const DirectKind kind = static_cast<DirectKind>(c.action_kinds[static_cast<size_t>(n)]);
            if (kind == DirectKind::emit_token)
              append_to_result(st, st.conv.token.token);
            else if (kind == DirectKind::emit_text)
              append_to_result(st, st.schema.tables().actions[static_cast<size_t>(n)].part1);
          }
        } catch (...) {}
        if (n > last) {
          if (views_kept) *views_kept = true;
          return true;
        }
      }
      const bool ran = emit_rest(st, n, last);
      if (views_kept) *views_kept = ran;
      return true;
    }
  }
  if (e.first_action != 0 && e.first_action == e.last_action && e.plan == kPlanProgramLast) {
    // One program statement: the dialog's gate and its own are passed
    // together when neither reaches a full step gate.
    RunControl& rc = st.host.control;
    const uint32_t ticks = st.conv.actions.gate_ticks;
    if (!rc.suspend.load(std::memory_order_relaxed) && (ticks % kGateStride) + 2 < kGateStride) {
      if (views_kept) *views_kept = false;
      if (rc.text_terminated.load(std::memory_order_relaxed)) return false;
      st.conv.actions.gate_ticks = ticks + 2;
      const int32_t n = e.first_action;
      if (static_cast<DirectKind>(c.action_kinds[static_cast<size_t>(n)]) == DirectKind::counter &&
          direct_count(st, c, n)) {
        // Nothing is queued, nothing can fail: the counter is a program operator.
        if (views_kept) *views_kept = true;
        return pass_gate(st);
      }
      return run_program_last(st, n, views_kept);
    }
  }
  return run_statement_gated(st, i, views_kept);
}

}  // namespace morvane

#pragma GCC visibility pop

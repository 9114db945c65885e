// Internal header of the morvane engine.
// The queue processor: executes the global queue depth-first, changing the
// nest, raising events and running convert-time actions.
#pragma once

#include <exception>
#include <new>

#include "engine/base/errors.h"
#include "engine/diagnostics/reports.h"
#include "engine/model/engine_state.h"
#include "engine/model/tables.h"

// Internal to the library: calls from inside it bind directly, never through the PLT.
#pragma GCC visibility push(hidden)

namespace morvane {

/// Full step gate calls per cheap gate calls on the working path (a power of
/// two). The host's yield still comes at most about 10 ms apart (a full gate
/// reads the clock every eighth time, every 8192 steps, some tens of
/// microseconds of work); a longer stride lets runs of tokens go on longer
/// between two full gates.
inline constexpr uint32_t kGateStride = 1024;

/// The step gate of the conversion loops, cheap per step: a stopped text or a
/// suspended run always goes through step_gate (so a suspended run still waits
/// before every step); otherwise only every kGateStride-th step does, which
/// keeps the host's throttled yield without a call and a clock per token.
inline bool pass_gate(EngineState& st) {
  RunControl& c = st.host.control;
  if (c.text_terminated.load(std::memory_order_relaxed)) return false;
  if (c.suspend.load(std::memory_order_relaxed) || (++st.conv.actions.gate_ticks & (kGateStride - 1)) == 0)
    return step_gate(st);
  return true;
}

/// Runs one record that has left the queue: moves the nest, raises its event
/// or runs its action. Returns false when the queue processor must return.
bool process_record(EngineState& st, ActionRecord& record);

/// Runs body() as the queue processor runs one record: an error is reported
/// with the procedure "proc_Queue". Returns body's answer, or after an error
/// whether the processor goes on (only after an exception event was queued).
template <class F>
bool queue_guarded(EngineState& st, F&& body);

/// Runs the global queue until it is empty or the step gate says "stop".
/// Errors of its body are reported with the procedure name "proc_Queue".
void proc_Queue(EngineState& st);

/// Executes one nest record ("=" relative move or "A" absolute move).
/// Raises "Nest is greater than 1000000." or "Bug in Tolvo: Unindexed State.".
void apply_nest_record(EngineState& st, const ActionRecord& record);

/// Resets the nest to depth 1 with "-r" in slot 1, raises the maximum nest to
/// the depth if lower, and clears the global queue.
void reset_nest(EngineState& st);

template <class F>
bool queue_guarded(EngineState& st, F&& body) {
  try {
    return body();
  } catch (const EngineError& e) {
    report_caught_error(st, e.number(), e.description(), st.conv.step_text, u"proc_Queue");
    // An exception event was queued for the schema; it runs now.
    return e.number() == kExcError;
  } catch (const std::bad_alloc&) {
    report_caught_error(st, 7, u"Out of memory", st.conv.step_text, u"proc_Queue");
  } catch (const std::exception& e) {
    report_caught_error(st, kErrInvalidCall, u(e.what()), st.conv.step_text, u"proc_Queue");
  }
  return false;
}

}  // namespace morvane

#pragma GCC visibility pop

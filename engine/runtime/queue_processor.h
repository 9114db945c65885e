// Internal header of the morvane engine.
// The queue processor: executes the global queue depth-first, changing the
// nest, raising events and running convert-time actions.
#pragma once

#include "engine/schema/tables.h"

namespace morvane {

struct EngineState;

/// Runs the global queue until it is empty or the step gate says "stop".
/// Errors of its body are reported with the procedure name "proc_Queue".
void proc_Queue(EngineState& st);

/// Executes one nest record ("=" relative move or "A" absolute move).
/// Raises "Nest is greater than 1000000." or "Bug in Tolvo: Unindexed State.".
void apply_nest_record(EngineState& st, const ActionRecord& record);

/// Resets the nest to depth 1 with "-r" in slot 1, raises the maximum nest to
/// the depth if lower, and clears the global queue.
void reset_nest(EngineState& st);

}  // namespace morvane

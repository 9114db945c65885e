// Internal header of the morvane engine.
// Text listings of the compiled schema and of the run state: the forms used
// by "View Compiled Schema", "View Current Dialog", traces and error reports.
#pragma once

#include <cstdint>

#include "engine/base/text.h"
#include "engine/model/tables.h"

namespace morvane {

struct EngineState;

/// The one-line text form of an action record or global-queue entry.
Text record_text(EngineState& st, const ActionRecord& record);

/// Writes the listing of event statement `i` (from 1) to the console.
void list_event(EngineState& st, int32_t i);

/// Writes the whole compiled schema between its two captions.
void list_compiled_schema(EngineState& st);

/// The global queue, one entry per line; empty when the queue is empty.
Text queue_listing(EngineState& st);

/// The names of the nest's states from slot 1 to the depth, each followed by a blank.
Text nest_text(EngineState& st);

/// Traces the current values: the current token and its type.
void list_current_values(EngineState& st);

}  // namespace morvane

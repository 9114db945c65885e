// Internal header of the morvane engine.
// The run driver: Go runs one project unit in rounds and reports statistics.
#pragma once

#include "engine/base/text.h"

namespace morvane {

struct EngineState;

/// Runs one project unit: a screen text, one file or a folder tree. `take` and
/// `save` are "Y" for disk (any case). Errors of its own steps are kept and shown.
void Go(EngineState& st, const Text& entry, Text text, const Text& take, const Text& save);

/// When the run is not stopped: clears text terminated, processes the global
/// queue when it holds records, then resets the queue.
void run_queue(EngineState& st);

/// A whole number with a comma between groups of three digits ("1,234,567").
Text with_thousands(long long value);

}  // namespace morvane

// Internal header of the morvane engine.
// The run's result root: the unit's destination folder, opened once per unit
// on first use and closed when Go ends, so that every confined write of the
// unit is made beneath the folder that was checked.
#pragma once

#include "engine/base/text.h"

namespace morvane {

struct EngineState;
class ResultRoot;

/// The open result root of the unit; null when the unit has no destination or
/// it cannot be opened (missing, not a folder, or a symbolic link). Opening it
/// removes the stale temporary files left in it by writers that are gone.
ResultRoot* open_result_root(EngineState& st);

/// Whether the unit's destination is a symbolic link (never followed as the result root).
bool result_root_is_link(const EngineState& st);

/// Counts one refused or failed write of the run (the host's exit status reads it).
void count_failed_write(EngineState& st);

}  // namespace morvane

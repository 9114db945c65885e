// Internal header of the morvane engine.
// The host's placement of results and choice of source files (morvane/run_setup.h).
#pragma once

#include <cstdint>

#include "engine/base/text.h"

namespace morvane {

/// The folder results go beneath instead of RESULT_FILES; empty for the default.
const Text& host_result_folder();
/// Whether the folder walk converts the file at `path_below_source`.
bool host_keeps_source(const Text& path_below_source);

/// The shard's choice for the next file the run meets: true when this run
/// converts it, with `position` set to its walk position (the host is told
/// "passed" for a file that is not converted).
bool shard_takes_next_file(int64_t& position);
/// Since when results count as current for set_changed_only; negative: off.
int64_t changed_only_since();
/// Counts a file passed over as unchanged.
void count_unchanged_file();
/// Tells the host that the file at `position` begins or ends.
void mark_file(int64_t position, bool begins);
/// Called by the run driver when Go starts a unit, and at each of its rounds.
void shard_unit_begins();
void shard_round_begins();

}  // namespace morvane

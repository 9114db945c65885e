// Internal header of the morvane engine.
// The host's placement of results and choice of source files (morvane/run_setup.h).
#pragma once

#include "engine/base/text.h"

namespace morvane {

/// The folder results go beneath instead of RESULT_FILES; empty for the default.
const Text& host_result_folder();
/// Whether the folder walk converts the file at `path_below_source`.
bool host_keeps_source(const Text& path_below_source);

}  // namespace morvane

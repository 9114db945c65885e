// Internal header of the morvane engine.
// The global queue of action records.
#pragma once

#include <vector>

#include "engine/schema/tables.h"

namespace morvane {

/// (Filled in with event recognition.)
struct GlobalQueue {
  std::vector<ActionRecord> slots;  ///< slots 0..count
  int32_t count = 0;
  Text mode;                        ///< branch selector "1"/"2" or empty
};

}  // namespace morvane

// Internal header of the morvane engine.
// The nest: the stack of current state indexes.
#pragma once

#include <vector>

#include "engine/object/limits.h"

namespace morvane {

/// (Filled in with nest and queue processing.)
struct Nest {
  std::vector<int32_t> slots;  ///< 0..capacity
  int32_t capacity = 0;
  int32_t depth = 0;
};

}  // namespace morvane

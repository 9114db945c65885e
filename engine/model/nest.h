// Internal header of the morvane engine.
// The nest: the stack of current state indexes that decides which event
// statements apply.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/limits.h"

namespace morvane {

/// The nest. Slot 1 is the outermost state, slot `depth` the current one; slot 0
/// is never used. Slots above the depth keep their old contents, so a later move
/// up reuses them unless the moving record writes a state.
struct Nest {
  std::vector<int32_t> slots = std::vector<int32_t>(kNestCapacityAtStart + 1, 0);  ///< 0..capacity
  int32_t capacity = kNestCapacityAtStart;  ///< highest usable slot; grows on demand, never shrinks
  int32_t depth = 1;                        ///< states in the nest; at least 1 after every change
  /// The state index in slot `level` (1-based), 0 when the slot was never allocated.
  int32_t at(int32_t level) const {
    return level >= 1 && level < static_cast<int32_t>(slots.size()) ? slots[level] : 0;
  }
  /// The current (innermost) state index.
  int32_t top() const { return at(depth); }
};

}  // namespace morvane

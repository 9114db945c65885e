// Internal header of the morvane engine.
// The global queue of action records: a stack whose top runs next.
#pragma once

#include <vector>

#include "engine/runtime/runtime_cache.h"
#include "engine/schema/tables.h"

namespace morvane {

/// The global queue. Slot 0 is never used; slots 1..count hold records and
/// slot `count` is the top. At most kMaxQueue records are ever held.
struct GlobalQueue {
  std::vector<ActionRecord> slots = std::vector<ActionRecord>(1);  ///< grows on demand, never beyond kMaxQueue + 1
  int32_t count = 0;
  Text mode;                 ///< branch selector "1"/"2" left by program tests, or empty
  RuntimeCacheHolder caches; ///< separator and recognition indexes (see runtime_cache.h)
};

}  // namespace morvane

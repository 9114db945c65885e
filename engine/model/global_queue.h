// Internal header of the morvane engine.
// The global queue of action records: a stack whose top runs next.
#pragma once

#include <vector>

#include "engine/model/runtime_indexes.h"
#include "engine/model/tables.h"

namespace morvane {

/// The global queue. Slot 0 is never used; slots 1..count hold records and
/// slot `count` is the top. At most kMaxQueue records are ever held.
struct GlobalQueue {
  std::vector<ActionRecord> slots = std::vector<ActionRecord>(1);  ///< grows on demand, never beyond kMaxQueue + 1
  int32_t count = 0;
  Text mode;  ///< branch selector "1"/"2" left by program tests, or empty
};

/// Copies one part of a record into a slot's part, without a library call
/// for the common short parts (the slot keeps its buffer).
inline void copy_part(Text& to, const Text& from) {
  const size_t n = from.size();
  if (n == 0) {
    to.clear();
  } else if (n == to.size() && n <= 16) {
    for (size_t k = 0; k < n; ++k) to[k] = from[k];
  } else {
    to = from;
  }
}

/// Copies a record into a queue slot, part by part.
inline void copy_record(ActionRecord& to, const ActionRecord& from) {
  copy_part(to.op, from.op);
  copy_part(to.part1, from.part1);
  copy_part(to.part2, from.part2);
  copy_part(to.part3, from.part3);
  copy_part(to.part4, from.part4);
  to.state_index = from.state_index;
  to.state_shift = from.state_shift;
  copy_part(to.qual1, from.qual1);
  copy_part(to.qual4, from.qual4);
}

}  // namespace morvane

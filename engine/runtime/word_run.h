// Internal header of the morvane engine, private to the tokenizer and the
// dialog's plain steps: the run of a word's inner characters, skipped in
// blocks (engine/base/char_scan.h) up to the first place where the scan may
// stop.
#pragma once

#include "engine/base/char_scan.h"
#include "engine/model/runtime_indexes.h"

// Internal to the library: calls from inside it bind directly, never through the PLT.
#pragma GCC visibility push(hidden)

namespace morvane {

/// The first 0-based index in [p, limit) where view.may_stop_fast holds, or
/// limit. ASCII stretches go by blocks; a character from U+0080 on ends a
/// block and is tried one by one.
inline size_t skip_to_possible_stop(const NestView& view, const char16_t* t, size_t p, size_t limit) {
  for (;;) {
    p += ascii_run_outside(t + p, limit - p, view.ascii_stops);
    while (p < limit && t[p] >= 128) {
      if (view.may_stop_fast(t[p])) return p;
      ++p;
    }
    if (p >= limit || view.may_stop_fast(t[p])) return p;
  }
}

}  // namespace morvane

#pragma GCC visibility pop

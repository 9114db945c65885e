// Internal header of the morvane engine.
// Per-conversion state of the convert-time actions: open streams and the
// pending prefix.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/text.h"

namespace morvane {

/// Output state of the convert-time actions. Emptied with the queue at the end
/// of every text (reset_queue).
struct ConversionState {
  /// Line break and indentation to put before the next output; empty after every output.
  Text pending_prefix;
  /// Variable indexes of the open streams, in opening order; while one is open,
  /// output goes to the streams instead of the result.
  std::vector<int32_t> streams;
  /// Steps passed through the cheap gate since the last full step gate (see
  /// pass_gate in queue_processor.h); never reset, only its low bits count.
  uint32_t gate_ticks = 0;

  /// Closes every stream and empties the pending prefix (part of reset_queue).
  void reset() {
    streams.clear();
    pending_prefix.clear();
  }
};

}  // namespace morvane

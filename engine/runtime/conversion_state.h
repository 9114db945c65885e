// Internal header of the morvane engine.
// Per-conversion state of the convert-time actions: streams, pending prefix and flags.
#pragma once

#include "engine/object/text.h"

namespace morvane {

/// (Filled in with the convert-time actions.)
struct ConversionState {
};

}  // namespace morvane

// Internal header of the morvane engine.
// Engine options and switches set by schema commands and percept presets.
#pragma once

#include "engine/object/text.h"

namespace morvane {

/// Options of the command processor; names are the command names.
/// (Filled in with the command processor.)
struct EngineOptions {
};

}  // namespace morvane

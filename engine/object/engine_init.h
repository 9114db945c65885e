// Internal header of the morvane engine.
// Creation of the engine state.
#pragma once

#include "engine/base/version.h"

namespace morvane {

struct EngineState;

/// Initialises a fresh engine state in the order of creation: alphabet,
/// variables, nest, reserved states and built-in records, GENERIC percept,
/// bootstrap schema (compiled at once), nest ["-r", "-schema"], run options,
/// disk variables.
void InitEngineState(EngineState& st);

}  // namespace morvane

// Internal header of the morvane engine.
// Percept presets: named sets of tokenizer and output options.
#pragma once

#include "engine/base/text.h"

namespace morvane {

struct EngineState;

/// Applies the preset named by `value` (compared upper-cased): "GENERIC",
/// "VBSCRIPT" or "HTML". Any other value changes nothing and reports nothing.
void ApplyPercept(EngineState& st, const Text& value);

}  // namespace morvane

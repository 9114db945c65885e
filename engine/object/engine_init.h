// Internal header of the morvane engine.
// Creation of the engine state and the engine's version text.
#pragma once

#include "engine/object/text.h"

namespace morvane {

struct EngineState;

/// Initialises a fresh engine state in the order of creation: alphabet,
/// variables, nest, reserved states and built-in records, GENERIC percept,
/// bootstrap schema (compiled at once), nest ["-r", "-schema"], run options,
/// disk variables.
void InitEngineState(EngineState& st);

/// "Morvane Version " major.minor.patch ". " and the library's description.
Text VersionText();

/// The library's description (the last part of the version text).
inline constexpr char16_t kLibraryDescription[] = u"Morvane rule-driven text conversion engine";

}  // namespace morvane

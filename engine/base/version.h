// Internal header of the morvane engine.
// The engine's version text.
#pragma once

#include "engine/base/text.h"

namespace morvane {

/// "Morvane Version " major.minor.patch ". " and the library's description.
Text VersionText();

/// The library's description (the last part of the version text).
inline constexpr char16_t kLibraryDescription[] = u"Morvane rule-driven text conversion engine";

}  // namespace morvane

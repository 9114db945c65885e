// Internal header of the morvane engine.
// The console HTML encoding used by web mode.
#pragma once

#include "engine/object/text.h"

namespace morvane {

/// The HTML form of a console or result text.
Text html(TextView text);

}  // namespace morvane

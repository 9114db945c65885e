// Internal header of the morvane engine.
// The console HTML encoding used by web mode (console text and the result text).
#pragma once

#include "engine/base/text.h"

namespace morvane {

/// The HTML form of a console or result text: characters 32..254 other than
/// & " < > stay, as do tab, LF and CR; every other character becomes "&#k;"
/// (a surrogate pair as one code point); the second and later blanks of a run
/// become "&nbsp;".
Text html(TextView text);

}  // namespace morvane

// Internal header of the morvane engine.
// Schema variables: the predefined variables and user variables.
#pragma once

#include "engine/object/text.h"

namespace morvane {

/// The variable store. (Filled in with the variables module.)
struct VariableStore {
};

}  // namespace morvane

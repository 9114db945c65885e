// Internal header of the morvane engine.
// Lists held in variables, one place for every membership test: an item is
// encoded with "^" doubled, each line feed as "^\" and one line feed after
// it; a list is a run of encoded items. Case is ignored, where a test asks
// for it, by lower-casing both sides character by character.
#pragma once

#include <cstdint>

#include "engine/base/text.h"

namespace morvane {

struct EngineState;

/// The encoded form of one item, its closing line feed included.
Text EncodeListItem(TextView item);

/// The case folding of list comparisons.
Text FoldListText(TextView text);

/// Whether a line of the list text `list` equals the encoded item (without its
/// closing line feed); with `fold`, case ignored.
bool ListTextHas(TextView list, const Text& encoded, bool fold);

/// The same for the list held by user variable `index`, through its line sets,
/// which are rebuilt only when the variable was written by other means.
bool UserListHas(EngineState& st, int32_t index, const Text& encoded, bool fold);

/// Whether `item` is in the list held by the variable `name` (any variable;
/// a user variable is answered through its line sets).
bool VariableListHas(EngineState& st, const Text& name, TextView item, bool fold);

}  // namespace morvane

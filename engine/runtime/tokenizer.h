// Internal header of the morvane engine.
// The tokenizer: reads the next token of the current text. Its separators are
// the separator patterns of the statements that apply in the current nest.
#pragma once

#include "engine/object/text.h"

namespace morvane {

struct EngineState;

/// Reads the next token at st.position into st.token and moves the position.
/// `upto` not empty: the token is the text up to (not including) the next
/// occurrence of `upto`, which is left unread. `no_separators`: separator
/// patterns are not tried. Errors are reported with the procedure "Find Token".
void FindToken(EngineState& st, const Text& upto, bool no_separators);

/// Drops the tokenizer's and recognition's indexes at their next use. Call it
/// after changing compiled statements in place; appending statements, changing
/// options and moving the nest are noticed without it.
void invalidate_runtime_caches(EngineState& st);

}  // namespace morvane

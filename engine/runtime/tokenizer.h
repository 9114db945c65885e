// Internal header of the morvane engine.
// The tokenizer: reads the next token of the current text. Its separators are
// the separator patterns of the statements that apply in the current nest.
#pragma once

#include <cstdint>

#include "engine/model/engine_state.h"
#include "engine/base/text.h"

namespace morvane {

struct EngineState;
struct NestView;

/// Reads the next token at st.conv.position into st.conv.token and moves the position.
/// `upto` not empty: the token is the text up to (not including) the next
/// occurrence of `upto`, which is left unread. `no_separators`: separator
/// patterns are not tried. Errors are reported with the procedure "Find Token".
void FindToken(EngineState& st, const Text& upto, bool no_separators);

/// Whether the dialog's next token may be read by a plain scan: the text goes
/// on, debug is off and each character is not a separator.
inline bool plain_token_possible(const EngineState& st);

/// A plain read (read_plain_token_in of token_reading.h) after its checks and
/// the validation of the view: true when the token was read (or its error
/// reported), false when nothing changed. (The dialog's plain steps make the
/// checks once for many tokens; the agreement tests read tokens this way.)
bool read_plain_token(EngineState& st);

inline bool plain_token_possible(const EngineState& st) {
  return !st.host.control.text_terminated.load(std::memory_order_relaxed) && !st.host.control.debug &&
         !st.schema.options().each_char_is_separator && st.conv.position >= 1 &&
         static_cast<size_t>(st.conv.position) <= st.conv.current_text.size();
}

}  // namespace morvane

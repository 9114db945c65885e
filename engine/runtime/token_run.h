// Internal header of the morvane engine, private to the dialog's plain steps.
// A run of tokens whose statements only emit: the dialog's plain steps hand
// the tokens of the current nest to it while each is read by a plain scan,
// recognised without evaluating anything, answered by a statement that only
// emits (or has no actions, counts, or moves the nest) and passes its gates
// without reaching a full step gate. Such tokens change nothing but the
// result, the position, the counters, the nest and the gate ticks, so the run
// keeps those in registers, appends straight from the text, and writes the
// token record once, for the last token it took. After a nest move it goes on
// in the next nest's view, remembered with the view it left when the move
// depends on that view's nest top alone. Where each word and separator of a
// view is only counted or copied as it stands, a run takes many at once
// (count_stretch.h). Tested against the token-by-token steps in
// token_run_test.cpp.
#pragma once

#include <cstddef>

namespace morvane {
struct EngineState;
struct NestView;
}  // namespace morvane

// Internal to the library: calls from inside it bind directly, never through the PLT.
#pragma GCC visibility push(hidden)

namespace morvane {

/// Runs the next tokens in `view` (valid for the current nest, without
/// evaluated separators, with the plain steps' checks passed) as the plain
/// steps would, as long as each fits the run; leaves the first token that
/// does not unread. Returns how many tokens it took; after any, the state is
/// what the plain steps leave after the last of them (the view may be gone:
/// look the current one up again).
size_t run_emitting_tokens(EngineState& st, const NestView& view);

}  // namespace morvane

#pragma GCC visibility pop

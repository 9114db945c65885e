// Internal header of the morvane engine.
// The dialog's plain steps: while nothing unusual happens, the dialog reads a
// token by a plain scan, takes its statement from the nest view's answers and
// runs the statement's actions without the queue, in one loop that checks the
// view again only when something may have changed it (a nest move, an action
// that can do anything, the host running at a step gate). Every token it
// cannot handle so is left, untouched, to the general steps.
#pragma once

#include "engine/runtime/recognition.h"

namespace morvane {

struct EngineState;

/// Runs dialog steps on the plain path for as long as it can. Returns `ended`
/// when the text ended, `run_queue` when the last step queued actions (the
/// dialog runs the queue next), `next_token` when the next token needs the
/// general tokenizer and recognition.
DialogStep plain_steps(EngineState& st);

}  // namespace morvane

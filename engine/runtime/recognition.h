// Internal header of the morvane engine.
// Event recognition and the global queue: the first statement in schema order
// whose nest matches the current nest and whose pattern matches the current
// token queues its actions; events travel through the same queue.
#pragma once

#include "engine/model/queue_ops.h"

#include <cstdint>

#include "engine/base/text.h"
#include "engine/runtime/runtime_cache.h"
#include "engine/model/tables.h"

namespace morvane {

struct EngineState;

/// Recognises the current token (st.conv.token.token, st.conv.token.type) and pushes the
/// recognised statement's actions, first action on top. An unrecognised token
/// becomes an "exc" event. Errors are reported with the procedure "proc_Instruction".
void proc_Instruction(EngineState& st);

/// What the dialog does after one instruction.
enum class DialogStep : uint8_t {
  run_queue,   ///< run the queue, then read the next token
  next_token,  ///< the actions have run: read the next token
  ended,       ///< the text has ended
};

/// One step of the dialog after the token was read: proc_Instruction, the
/// dialog's step gate and, for a statement whose actions can run without the
/// queue while the queue is empty, those actions (see direct_actions.h).
DialogStep dialog_instruction(EngineState& st);

/// The statement that recognises the current token in the current nest, 0 when
/// none does. Evaluates patterns that are evaluated when used; may raise.
int32_t recognize_statement(EngineState& st);

/// recognize_statement in a view already validated for the current nest.
int32_t recognize_in_view(EngineState& st, const NestView& view);

}  // namespace morvane

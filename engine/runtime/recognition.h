// Internal header of the morvane engine.
// Event recognition and the global queue: the first statement in schema order
// whose nest matches the current nest and whose pattern matches the current
// token queues its actions; events travel through the same queue.
#pragma once

#include <cstdint>

#include "engine/object/text.h"
#include "engine/runtime/runtime_cache.h"
#include "engine/schema/tables.h"

namespace morvane {

struct EngineState;

/// Recognises the current token (st.token.token, st.token.type) and pushes the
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

/// Pushes the event record (text, type) on top of the queue. A full queue
/// raises the text error "no space in global-queue".
void append_event(EngineState& st, const Text& text, const Text& type);

/// Puts the event record (text, type) in slot 1, under everything queued. A
/// full queue raises the engine error "no space in global-queue".
void insert_event_at_bottom(EngineState& st, const Text& text, const Text& type);

/// Empties the queue and its mode.
void clear_queue(EngineState& st);

/// Empties the mode, closes the open streams, empties the pending prefix, then clear_queue.
void reset_queue(EngineState& st);

/// Pushes a copy of `record` on top of the queue. A full queue raises the
/// engine error "No space in global queue.".
void push_record(EngineState& st, const ActionRecord& record);

/// The event record (op = SALPH_Event, part1 = text, part2 = type, qualifiers "p").
ActionRecord event_record(const EngineState& st, const Text& text, const Text& type);

}  // namespace morvane

// Internal header of the morvane engine.
// Convert-time actions: the ":" records of the global queue, which emit,
// transform and read text, open and close streams, end the text or the run,
// compile a schema and run program statements.
#pragma once

#include "engine/base/text.h"
#include "engine/model/tables.h"

namespace morvane {

struct EngineState;

/// Runs one convert-time action record (its qualified parts already expanded).
void run_action(EngineState& st, const ActionRecord& record);

/// Runs the program statement of a ":p" record (part3 the operation, part4 the
/// operand, qual4 its kind): a program operator, else a command, else an
/// embedded program. True when it was a program operator, which changes
/// variables, the queue and the text but never the nest, the options, the
/// alphabet or the compiled schema.
bool run_program_statement(EngineState& st, const ActionRecord& record);

/// Appends `text` to the result (amortised), echoing it to the console when
/// `output_text_to_console` is on (between two line breaks with debug on).
void append_result(EngineState& st, const Text& text);

/// Pending prefix := CRLF and one indent constant per nest slot holding "-s"
/// (every slot when `make_indent_at_each_state` is on).
void make_indent(EngineState& st);

/// Emits `v` as the ":&" action does: the pending prefix first (then emptied),
/// to the open streams or the result.
void emit_value(EngineState& st, const Text& v);

/// Sends `text` to the open streams, or to the result when none is open.
void output(EngineState& st, const Text& text);

/// The byte that a character stands for in the reading actions: an escaped
/// byte U+DC80..U+DCFF counts as the byte itself; any other code is returned as is.
int32_t reading_code(char16_t c);

}  // namespace morvane

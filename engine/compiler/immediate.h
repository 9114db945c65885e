// Internal header of the morvane engine.
// Immediate actions: schema text executed while the schema is compiled
// (commands and program statements), program blocks compiled into action
// records, and the end-of-schema mark.
#pragma once

namespace morvane {

struct EngineState;

/// Runs the immediate action whose mark stands at the position; the position
/// moves past it. Returns true when the compiler must end the schema: at the
/// end-of-schema mark, at a stop inside a program block, or when the action
/// terminated the text. A program block that reaches the end of the text
/// raises "Unexpectable action-program end.".
bool proc_Immediate(EngineState& st);

}  // namespace morvane

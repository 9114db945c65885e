// Internal header of the morvane engine.
// The schema compiler: turns schema text into the compiled schema tables.
#pragma once

namespace morvane {

struct EngineState;

/// Compiles schema text from the current position of the current text,
/// appending to the schema tables. Ends at the end of the text (setting text
/// terminated), at the end-of-schema mark, or at a stop; then indexes the
/// states and leaves "-schema" when it is on top of the nest. Reports its own
/// errors and stops the run on them.
void proc_Schema(EngineState& st);

}  // namespace morvane

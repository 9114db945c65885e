// Internal header of the morvane engine.
// The schema reading primitives: how the compiler and the immediate actions
// move over the current text between clusters.
#pragma once

#include "engine/base/text.h"

namespace morvane {

struct EngineState;

/// What a reading primitive stopped on.
struct ReadStop {
  bool end_request = false;  ///< an immediate action asked to end the schema
  Text c;                    ///< the character at the position; empty at the end
};

/// Moves to the first occurrence of `s` at or after the position and returns
/// `s`; when there is none, moves to the end (length + 1) and returns the empty text.
Text FindText(EngineState& st, const Text& s);

/// Skips blanks (space, tab, carriage return) and runs immediate actions; a
/// comment gives the line feed that ends it. Stops on a significant character,
/// a line feed or the end.
ReadStop SkipBlanks(EngineState& st);

/// Skips blanks, comments, immediate actions and whole lines up to the start
/// of the next nest line.
ReadStop NextNestStart(EngineState& st);

/// The first character of the next event statement of the current block: a
/// line that starts with a blank and holds a significant character. Returns
/// the empty text when the block ends (a significant character in the first
/// column, or the end).
ReadStop NextStatementStart(EngineState& st);

/// Skips blanks, comments and line ends without running immediate actions;
/// returns the significant character reached, or the empty text at the end.
Text SkipToSignificant(EngineState& st);

}  // namespace morvane

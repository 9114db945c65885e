// Internal header of the morvane engine.
// String operands: inline escapes and the string operators of schema texts.
#pragma once

#include "engine/base/text.h"

namespace morvane {

struct EngineState;

/// Expands the escapes of a string operand (variables, disk variables, the
/// inline escapes and at most one operator) and returns the resulting text.
/// Raises text errors (2048) for malformed operands.
Text EvaluateOperand(EngineState& st, const Text& text);

/// Undoes the display encoding: esc+esc, esc+z, esc+l, esc+r, esc+n become one
/// escape, NUL, CRLF, CR and LF; any other character after esc is dropped with it.
Text UnescapeText(EngineState& st, const Text& text, const Text& esc);

/// `text` reversed; surrogate pairs keep their order (shared by \H and "]").
Text ReversedText(TextView text);

}  // namespace morvane

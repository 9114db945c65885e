// Internal header of the morvane engine.
// Console output: the one primitive `write`, the forms built on it, the trace
// line and the visible forms of texts that hold control characters.
#pragma once

#include <memory>

#include "engine/base/text.h"
#include "morvane/host.h"

namespace morvane {

struct EngineState;
struct ActionRecord;

/// Where console output goes.
struct OutputBinding {
  bool desktop_mode = false;
  bool message_boxes_allowed = false;
  std::shared_ptr<Dispatch> console;     ///< desktop: receives writes(text)
  std::shared_ptr<Dispatch> web_writer;  ///< web: receives Write(text)
  /// The console takes batches (Dispatch::takes_batches): writes gather in
  /// `pending` until flush_console.
  bool batched = false;
  Text pending;
};

/// Characters gathered for a batching console before they are handed over.
inline constexpr size_t kConsoleBatch = size_t(1) << 15;

/// Writes `text` to the bound console or web writer; drops it when none is bound.
/// Raises error 438 when the bound object lacks the method.
void write(EngineState& st, const Text& text);
/// Hands the console's gathered writes over in one call (nothing when none wait).
void flush_console(EngineState& st);
/// Binds `console` as the desktop console (gathered writes go to the old one first).
void bind_console(EngineState& st, std::shared_ptr<Dispatch> console);
/// write(text & CRLF).
void writeln(EngineState& st, const Text& text);
/// writeln(CRLF & text).
void print_block(EngineState& st, const Text& text);
/// writeln when debug is on.
void debug_line(EngineState& st, const Text& text);
/// print_block when debug is on.
void debug_block(EngineState& st, const Text& text);
/// A trace line: every line of `text` behind "\t\t\t. " and two blanks per nest
/// level; with `leading_break` the trace starts on a new line.
void trace(EngineState& st, const Text& text, bool leading_break);
/// trace(text, true).
void trace(EngineState& st, const Text& text);
/// trace when debug is on.
void debug_trace(EngineState& st, const Text& text);
/// trace of a record's text form, without the leading line break.
void trace_record(EngineState& st, const ActionRecord& record);

/// CR -> "^r", LF -> "^n", NUL -> "^z".
Text caret_form(TextView text);
/// CR -> "\r", LF -> "\n", NUL -> "\z".
Text escape_form(TextView text);
/// The visible form of one token: CRLF "\l", LF "\n", CR "\r", a leading control
/// character as a backslash and three digits, NUL elsewhere as "\z".
Text token_form(TextView text);
/// NUL -> "\z" only (text fragments in error reports).
Text nul_form(TextView text);

}  // namespace morvane

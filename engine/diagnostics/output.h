// Internal header of the morvane engine.
// Console output: the one primitive `write` and the forms built on it.
#pragma once

#include <memory>

#include "engine/object/text.h"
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
};

/// Writes `text` to the bound console or web writer; drops it when none is bound.
void write(EngineState& st, const Text& text);
/// write(text & CRLF).
void writeln(EngineState& st, const Text& text);
/// writeln(CRLF & text).
void print_block(EngineState& st, const Text& text);
/// writeln when debug is on.
void debug_line(EngineState& st, const Text& text);
/// print_block when debug is on.
void debug_block(EngineState& st, const Text& text);
/// A trace line that starts on a new line, indented by the nest depth.
void trace(EngineState& st, const Text& text);
/// trace when debug is on.
void debug_trace(EngineState& st, const Text& text);
/// trace of a record's text form.
void trace_record(EngineState& st, const ActionRecord& record);

}  // namespace morvane

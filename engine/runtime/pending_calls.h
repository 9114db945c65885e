// Internal header of the morvane engine, private to engine/runtime.
// Calls from the queue processor, the actions and the dialog into stages that
// are built alongside them. TODO: each wrapper becomes a direct call (and this
// header goes away) once the callee's header declares it; until then a weak
// reference lets this code build and link, and the wrapper raises a clear
// error when the callee is missing.
#pragma once

#include "engine/diagnostics/errors.h"
#include "engine/diagnostics/output.h"
#include "engine/object/text.h"
#include "engine/schema/tables.h"

namespace morvane {

struct EngineState;

// Shapes agreed between the modules (weak until they land).
[[gnu::weak]] void FindToken(EngineState& st, const Text& upto, bool no_separators);
[[gnu::weak]] void proc_Instruction(EngineState& st);
[[gnu::weak]] void clear_queue(EngineState& st);
[[gnu::weak]] void reset_queue(EngineState& st);
[[gnu::weak]] void insert_event_at_bottom(EngineState& st, const Text& text, const Text& type);
[[gnu::weak]] Text nest_text(EngineState& st);
[[gnu::weak]] Text record_text(EngineState& st, const ActionRecord& record);
[[gnu::weak]] void trace_record(EngineState& st, const ActionRecord& record);
[[gnu::weak]] void report_caught_error(EngineState& st, int number, const Text& description,
                                       const Text& detail, const Text& procedure);
[[gnu::weak]] void report_error(EngineState& st, int number, const Text& description,
                                const Text& detail, const Text& procedure);
[[gnu::weak]] Text EvaluateOperand(EngineState& st, const Text& text);
[[gnu::weak]] Text GetVariable(EngineState& st, const Text& name);
[[gnu::weak]] void SetVariable(EngineState& st, const Text& name, const Text& value);
[[gnu::weak]] void SetVariableByIndex(EngineState& st, int32_t index, const Text& value);
[[gnu::weak]] int32_t VariableIndexForStream(EngineState& st, const Text& name);
[[gnu::weak]] Text VariableNameByIndex(EngineState& st, int32_t index);
[[gnu::weak]] Text NormalizeVariableName(EngineState& st, const Text& name);
[[gnu::weak]] int32_t VarIndexNotCreate(EngineState& st, const Text& name);
[[gnu::weak]] void AppendToStreams(EngineState& st, const Text& text);
[[gnu::weak]] bool proc_Program(EngineState& st, const Text& operation, const Text& operand2,
                                const Text& kind);
[[gnu::weak]] bool RunEmbeddedProgram(EngineState& st, const Text& name, const Text& argument);
[[gnu::weak]] bool RunCommand(EngineState& st, const Text& name, const Text& parameter,
                              const Text& kind);
[[gnu::weak]] void proc_Schema(EngineState& st);

namespace pending {

[[noreturn]] inline void missing(const char16_t* what) {
  raise_engine_error(Text(u"Not available in this build: ") + what);
}

inline void find_token(EngineState& st, const Text& upto, bool no_separators) {
  if (!FindToken) missing(u"FindToken");
  FindToken(st, upto, no_separators);
}
inline void proc_instruction(EngineState& st) {
  if (!proc_Instruction) missing(u"proc_Instruction");
  proc_Instruction(st);
}
void clear_queue(EngineState& st);  // fallback empties count and mode
void reset_queue(EngineState& st);  // fallback also closes streams
void insert_event_at_bottom(EngineState& st, const Text& text, const Text& type);
inline Text nest_text(EngineState& st) { return ::morvane::nest_text ? ::morvane::nest_text(st) : Text(); }
inline void trace_record(EngineState& st, const ActionRecord& r) {
  if (::morvane::trace_record) ::morvane::trace_record(st, r);
}
inline Text record_text(EngineState& st, const ActionRecord& r) {
  return ::morvane::record_text ? ::morvane::record_text(st, r) : r.op + u" " + r.part1 + u"." + r.part2;
}
void report_caught_error(EngineState& st, int number, const Text& description, const Text& detail,
                         const Text& procedure);
void report_error(EngineState& st, int number, const Text& description, const Text& detail,
                  const Text& procedure);
inline Text evaluate_operand(EngineState& st, const Text& text) {
  if (!EvaluateOperand) missing(u"EvaluateOperand");
  return EvaluateOperand(st, text);
}

// Variables: until the store lands, only "token" and "type" are known.
Text get_variable(EngineState& st, const Text& name);
void set_variable(EngineState& st, const Text& name, const Text& value);
void set_variable_by_index(EngineState& st, int32_t index, const Text& value);
int32_t variable_index_for_stream(EngineState& st, const Text& name);
Text variable_name_by_index(EngineState& st, int32_t index);
int32_t existing_variable_index(EngineState& st, const Text& name);
void append_to_streams(EngineState& st, const Text& text);
inline bool proc_program(EngineState& st, const Text& operation, const Text& operand2, const Text& kind) {
  return proc_Program ? proc_Program(st, operation, operand2, kind) : false;
}
inline bool run_command(EngineState& st, const Text& name, const Text& parameter, const Text& kind) {
  return RunCommand ? RunCommand(st, name, parameter, kind) : false;
}
inline bool run_embedded_program(EngineState& st, const Text& name, const Text& argument) {
  if (!RunEmbeddedProgram) raise_engine_error(u"Command `" + name + u"` does not exist ...");
  return RunEmbeddedProgram(st, name, argument);
}
inline void proc_schema(EngineState& st) {
  if (!proc_Schema) missing(u"proc_Schema");
  proc_Schema(st);
}

}  // namespace pending
}  // namespace morvane

// Internal header of the morvane engine, private to the tokenizer and recognition.
// Calls into stages that are built alongside them. While a callee is not in
// the build yet, its weak reference is null and the wrapper falls back to a
// plain behaviour (reports are printed, evaluation raises an error); once every
// callee is linked the wrappers are plain forwarding calls.
#pragma once

#include "engine/diagnostics/errors.h"
#include "engine/diagnostics/output.h"
#include "engine/object/text.h"

namespace morvane {

struct EngineState;

[[gnu::weak]] Text EvaluateOperand(EngineState& st, const Text& text);
[[gnu::weak]] Text GetVariable(EngineState& st, const Text& name);
[[gnu::weak]] Text context_report(EngineState& st);
[[gnu::weak]] void report_error(EngineState& st, int number, const Text& description, const Text& detail,
                                const Text& procedure);
[[gnu::weak]] void report_caught_error(EngineState& st, int number, const Text& description,
                                       const Text& detail, const Text& procedure);
[[gnu::weak]] void list_event(EngineState& st, int32_t i);

namespace runtime_calls {

inline Text evaluate_operand(EngineState& st, const Text& text) {
  if (!EvaluateOperand) raise_engine_error(u"Not available in this build: EvaluateOperand");
  return EvaluateOperand(st, text);
}
inline Text get_variable(EngineState& st, const Text& name) {
  if (!GetVariable) raise_engine_error(u"Not available in this build: GetVariable");
  return GetVariable(st, name);
}
inline Text context(EngineState& st) { return context_report ? context_report(st) : Text(); }
inline void list_statement(EngineState& st, int32_t i) {
  if (list_event) list_event(st, i);
}
/// report_error, or a plain report (the same flags) while it is not linked.
void error_report(EngineState& st, int number, const Text& description, const Text& detail,
                  const Text& procedure);
/// report_caught_error, or a plain report while it is not linked.
void caught_error_report(EngineState& st, int number, const Text& description, const Text& detail,
                         const Text& procedure);

}  // namespace runtime_calls
}  // namespace morvane

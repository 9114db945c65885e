// Internal header of the morvane engine, private to the tokenizer and recognition.
// The calls they make into other stages, in one place: string operands,
// variables, listings and exception reports.
#pragma once

#include "engine/base/errors.h"
#include "engine/model/listings.h"
#include "engine/model/output.h"
#include "engine/diagnostics/reports.h"
#include "engine/base/text.h"
#include "engine/program/operands.h"
#include "engine/program/variables.h"

namespace morvane::runtime_calls {

inline Text evaluate_operand(EngineState& st, const Text& text) { return EvaluateOperand(st, text); }
inline Text get_variable(EngineState& st, const Text& name) { return GetVariable(st, name); }
inline Text context(EngineState& st) { return context_report(st); }
inline void list_statement(EngineState& st, int32_t i) { list_event(st, i); }

/// Inside a catch block: keeps the error and reports it with report_error.
inline void error_report(EngineState& st, const Text& detail, const Text& procedure) {
  CaughtError e = current_error();
  keep_error(st, e);
  report_error(st, e.number, e.description, detail, procedure);
}
/// Inside a catch block: keeps the error and reports it with report_caught_error.
inline void caught_error_report(EngineState& st, const Text& detail, const Text& procedure) {
  CaughtError e = current_error();
  keep_error(st, e);
  report_caught_error(st, e.number, e.description, detail, procedure);
}

}  // namespace morvane::runtime_calls

// Internal header of the morvane engine.
// The program interpreter: single program statements over schema variables,
// and the embedded programs.
#pragma once

#include "engine/base/text.h"

namespace morvane {

struct EngineState;

/// Executes one program statement: `operation` is the operator character
/// followed by the target variable's name, `operand2` the second operand and
/// `kind` its qualifier ("p" for a bare name or number). Returns false when the
/// operation does not start with an operator (not a program statement); an
/// empty operation does nothing and returns true. Failures raise text errors.
bool proc_Program(EngineState& st, const Text& operation, const Text& operand2, const Text& kind);

/// Runs the embedded program `name` with `argument` ("hello" is the only one);
/// an unknown name raises an engine error (2064). Returns true when it ran.
bool RunEmbeddedProgram(EngineState& st, const Text& name, const Text& argument);

}  // namespace morvane

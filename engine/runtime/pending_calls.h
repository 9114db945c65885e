// Internal header of the morvane engine, private to engine/runtime.
// The program interpreter is built alongside the actions. TODO: these two
// wrappers become direct calls (and this header goes away) once its
// definitions are in the build; until then a weak reference lets the actions
// build and link, and a program statement falls through to the commands.
#pragma once

#include "engine/diagnostics/errors.h"
#include "engine/object/text.h"
#include "engine/program/program.h"

namespace morvane {

struct EngineState;

[[gnu::weak]] bool proc_Program(EngineState& st, const Text& operation, const Text& operand2,
                                const Text& kind);
[[gnu::weak]] bool RunEmbeddedProgram(EngineState& st, const Text& name, const Text& argument);

namespace pending {

inline bool proc_program(EngineState& st, const Text& operation, const Text& operand2, const Text& kind) {
  return proc_Program ? proc_Program(st, operation, operand2, kind) : false;
}
inline bool run_embedded_program(EngineState& st, const Text& name, const Text& argument) {
  if (!RunEmbeddedProgram) raise_engine_error(u"Command `" + name + u"` does not exist ...");
  return RunEmbeddedProgram(st, name, argument);
}

}  // namespace pending
}  // namespace morvane

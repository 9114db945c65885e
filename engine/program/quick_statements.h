// Internal header of the morvane engine.
// The quick paths of the program interpreter: the statements a schema runs per
// token (counters, copies, appends and tests on plain names) read and write the
// stored texts in place. They act only where the general path would do exactly
// the same and leave everything else to it.
#pragma once

#include "engine/base/text.h"

namespace morvane {

struct EngineState;

/// Runs the statement on a quick path; does nothing and returns false whenever
/// the general path could act differently (tracing, overflow, names to resolve
/// or to create, values that are no short whole numbers, variables with their
/// own write rule).
bool quick_statement(EngineState& st, const Text& operation, const Text& operand2, const Text& kind);

}  // namespace morvane

// Internal header of the morvane engine.
// The compiled schema's version: every index derived from the schema holds the
// version it was built for and is rebuilt when the schema moved on.
#pragma once

#include "engine/model/engine_state.h"

namespace morvane {

/// Moves the schema to a new version: the tokenizer's and recognition's
/// indexes and the plans of direct runs are rebuilt at their next use. The
/// schema's editing functions call it after changing compiled statements in
/// place, appending actions to a statement or changing the alphabet;
/// appending statements, changing options and moving the nest are noticed
/// without it.
inline void schema_changed(EngineState& st) { ++st.indexes.generation; }

/// The current schema version.
inline uint64_t schema_version(const EngineState& st) { return st.indexes.generation; }

}  // namespace morvane

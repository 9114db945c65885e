// Internal header of the morvane engine.
// Operations on the compiled schema tables: states, event statements, action
// records, and the state indexing that ends every compilation.
#pragma once

#include <cstdint>

#include "engine/base/text.h"
#include "engine/model/cluster.h"
#include "engine/model/tables.h"

namespace morvane {

struct EngineState;

/// Index of the first state slot holding exactly `name`; 0 when there is none.
int32_t FindState(EngineState& st, const Text& name);

/// Index of `name`, registering it in the next slot when it is new. Registering
/// past the last slot raises error 9 "Subscript out of range".
int32_t RegisterState(EngineState& st, const Text& name);

/// Opens the next event statement (slot event_count). The 1000th raises the
/// engine error "attempted to go out of event array limit 1000".
void NewEventStatement(EngineState& st);

/// Appends one record to the current statement from the first `count` parts of
/// `c` (at most four are kept) and updates its action range. Traced with debug on.
void AppendActionRecord(EngineState& st, const Text& op, const Cluster& c, int32_t count, int32_t shift);

/// Empties the tables and installs the reserved states and the built-in records.
void InitSchemaTables(EngineState& st);

/// Resolves the state names of all state records; unknown states become "-n"
/// with a warning on the console.
void IndexStates(EngineState& st);

}  // namespace morvane

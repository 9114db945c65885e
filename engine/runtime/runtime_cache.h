// Internal header of the morvane engine.
// The runtime's indexes (engine/model/runtime_indexes.h), validated and
// rebuilt on use: a cache built for an older schema version, other options or
// fewer statements is rebuilt before it answers.
#pragma once

#include "engine/model/runtime_indexes.h"

namespace morvane {

struct EngineState;

/// The cache, checked against the schema, the options and the generation.
[[gnu::visibility("hidden")]] RuntimeCache& runtime_cache(EngineState& st);
/// The view of the current nest (built on first use); also validates the cache,
/// so *st.indexes.cache may be used after it.
[[gnu::visibility("hidden")]] const NestView& current_nest_view(EngineState& st);

}  // namespace morvane

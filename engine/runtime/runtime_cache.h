// Internal header of the morvane engine.
// The runtime's indexes (engine/model/runtime_indexes.h), validated and
// rebuilt on use: a cache built for an older schema version is rebuilt before
// it answers.
#pragma once

#include "engine/model/runtime_indexes.h"

namespace morvane {

struct EngineState;

/// The cache, rebuilt first when it was built for an older schema version.
[[gnu::visibility("hidden")]] RuntimeCache& runtime_cache(EngineState& st);
/// The view of the current nest (built on first use); also validates the cache,
/// so *st.schema.indexes.cache may be used after it.
[[gnu::visibility("hidden")]] const NestView& current_nest_view(EngineState& st);
/// current_nest_view right after statement `statement` moved the nest while
/// `from` was the view. With `pure` (the statement's one move led to a nest
/// top that depends on from's alone) the answer is remembered in `from`.
[[gnu::visibility("hidden")]] const NestView& view_after_move(EngineState& st, const NestView& from, int32_t statement,
                                                              bool pure);

}  // namespace morvane

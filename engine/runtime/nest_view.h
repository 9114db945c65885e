// Internal header of the morvane engine, private to the tokenizer and recognition.
// The inline check that the indexes of the current nest are still the ones in
// use: nothing they depend on changed and the top of the nest is as last seen.
#pragma once

#include "engine/object/engine_state.h"
#include "engine/runtime/runtime_cache.h"

namespace morvane {

/// The options the indexes depend on, as bits.
inline uint32_t runtime_option_bits(const EngineOptions& o) {
  return (o.separators_are_global ? 1u : 0u) | (o.separator_case_sensetive ? 2u : 0u) |
         (o.keyword_case_sensetive ? 4u : 0u) | (o.word_case_sensetive ? 8u : 0u) |
         (o.native_separators ? 16u : 0u) | (o.recongnize_strings ? 32u : 0u);
}

/// current_nest_view, answered inline when nothing changed since the last call.
/// After it, *st.queue.caches.cache is valid.
inline const NestView& nest_view(EngineState& st) {
  const RuntimeCacheHolder& h = st.queue.caches;
  const RuntimeCache* q = h.cache.get();
  if (q && q->last_view && q->generation == h.generation && q->event_count == st.tables.event_count &&
      q->option_bits == runtime_option_bits(st.options) && q->last_depth == st.nest.depth) {
    const int32_t d = st.nest.depth;
    const int32_t n = d < kMaxNestLength ? d : kMaxNestLength;
    if (d - n >= 0 && d < static_cast<int32_t>(st.nest.slots.size())) {
      const int32_t* top = st.nest.slots.data() + (d - n + 1);
      int32_t j = 0;
      while (j < n && top[j] == q->last_slots[j]) ++j;
      if (j == n) return *q->last_view;
    }
  }
  return current_nest_view(st);
}

}  // namespace morvane

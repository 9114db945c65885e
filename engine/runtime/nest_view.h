// Internal header of the morvane engine, private to the tokenizer and recognition.
// The inline check that the indexes of the current nest are still the ones in
// use: nothing they depend on changed and the top of the nest is as last seen;
// and the view's answer for a token that needs no merge.
#pragma once

#include "engine/model/engine_state.h"
#include "engine/runtime/runtime_cache.h"

// Internal to the library: calls from inside it bind directly, never through the PLT.
#pragma GCC visibility push(hidden)

namespace morvane {

/// current_nest_view, answered inline when nothing changed since the last call.
/// After it, *st.schema.indexes.cache is valid.
inline const NestView& nest_view(EngineState& st) {
  const RuntimeCache* q = st.schema.indexes.cache.get();
  if (q && q->last_view && q->version == st.schema.version() && q->last_depth == st.conv.nest.depth) {
    const int32_t d = st.conv.nest.depth;
    const int32_t n = d < kMaxNestLength ? d : kMaxNestLength;
    if (d - n >= 0 && d < static_cast<int32_t>(st.conv.nest.slots.size())) {
      const int32_t* top = st.conv.nest.slots.data() + (d - n + 1);
      int32_t j = 0;
      while (j < n && top[j] == q->last_slots[j]) ++j;
      if (j == n) return *q->last_view;
    }
  }
  return current_nest_view(st);
}

/// `key` as recognition and the keyword index compare it: folded (into the
/// cache's scratch text) when `fold`, else as it is.
inline TextView comparison_key(RuntimeCache& cache, TextView key, bool fold) {
  if (!fold) return key;
  cache.scratch.assign(key);
  for (auto& ch : cache.scratch) ch = fold_unit(cache, ch);
  return cache.scratch;
}

/// The view's answer for a token `token` of type `type` and class `cls`
/// without a merge: the statement, 0 when none can match, or kMergeNeeded,
/// when `bucket` and `hit` are what recognize_in_view merges. Evaluates
/// nothing; the cache must be the one validated with the view.
[[gnu::always_inline]] inline int32_t answer_in_view(const NestView& v, const EngineOptions& o, RuntimeCache& cache,
                                                     TypeClass cls, TextView type, TextView token,
                                                     const TypeBucket*& bucket, const ExactEntry*& hit) {
  int32_t* memo = nullptr;
  if (cls == TypeClass::s && token.size() == 1 && token[0] < 256) {
    // One-character separators are answered by character once known.
    memo = &v.separator_answers[token[0]];
    if (*memo != kAnswerUnknown && *memo != kMergeNeeded) return *memo;
  }
  bucket = v.bucket(cls, type);
  hit = nullptr;
  int32_t first;
  if (bucket) {
    const TypeBucket& b = *bucket;
    if (!b.exact.empty()) {
      const bool folds = (cls == TypeClass::s && !o.separator_case_sensitive) ||
                         (cls == TypeClass::k && !o.keyword_case_sensitive) ||
                         (cls == TypeClass::w && !o.word_case_sensitive);
      if (const auto* ex = b.exact.find(comparison_key(cache, token, folds))) hit = &ex->second;
    }
    first = hit ? hit->first : b.first_unlisted;
  } else {
    first = v.first_unbucketed[static_cast<size_t>(cls)];
  }
  if (memo) *memo = first;
  return first;
}

/// answer_in_view for the current token.
inline int32_t view_answer(EngineState& st, const NestView& v, TypeClass cls, const TypeBucket*& bucket,
                           const ExactEntry*& hit) {
  return answer_in_view(v, st.schema.options(), *st.schema.indexes.cache, cls, st.conv.token.type, st.conv.token.token,
                        bucket, hit);
}

}  // namespace morvane

#pragma GCC visibility pop

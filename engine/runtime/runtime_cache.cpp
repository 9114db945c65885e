// The tokenizer's and recognition's indexes over the compiled schema: the
// keyword set, and per top of the nest the active separators (with a
// first-character dispatch) and the statements that may match each token.
// Validity is one comparison with the schema's version, which every edit of
// the tables, the alphabet or the options moves on. Tested through
// tokenizer_test.cpp and recognition_test.cpp, whose reference implementations
// walk the tables directly.
#include "engine/runtime/runtime_cache.h"

#include <climits>

#include "engine/model/engine_state.h"
#include "engine/runtime/nest_view.h"
#include "engine/runtime/tokenizer.h"

namespace morvane {

namespace {

constexpr int32_t kUnnamedState = INT32_MIN;
constexpr size_t kMaxViews = 256;  // nest tops remembered before the views are rebuilt

int32_t statement_limit(const EngineState& st) {
  int32_t n = st.schema.tables().event_count;
  int32_t stored = static_cast<int32_t>(st.schema.tables().events.size()) - 1;
  return n < stored ? n : (stored < 0 ? 0 : stored);
}

Text fold_text(const RuntimeCache& c, TextView t) {
  Text out(t);
  for (auto& ch : out) ch = c.lower_table[ch];
  return out;
}

// Rebuilds what depends on the schema and the options alone.
void rebuild(EngineState& st, RuntimeCache& c) {
  c.views.clear();
  c.last_view = nullptr;
  c.last_depth = -1;
  c.keywords = TextIndex<int32_t>();
  c.keyword_first_lengths = {};
  c.keyword_last_lengths = {};
  c.named_state.assign(static_cast<size_t>(st.schema.tables().state_count) + 2, 0);
  const bool kw_exact = st.schema.options().keyword_case_sensitive;
  const int32_t n = statement_limit(st);
  for (int32_t i = 1; i <= n; ++i) {
    const EventStatement& e = st.schema.tables().events[i];
    for (int32_t j = 1; j <= e.nest_length && j <= kMaxNestLength; ++j) {
      int32_t s = e.nest[j];
      if (s == kStateAny || s < 0) continue;
      if (static_cast<size_t>(s) >= c.named_state.size()) c.named_state.resize(static_cast<size_t>(s) + 1, 0);
      c.named_state[s] = 1;
    }
    if (e.pattern_type == u"k" && !e.pattern_text.empty()) {
      Text k = kw_exact ? e.pattern_text : fold_text(c, e.pattern_text);
      const uint64_t len = uint64_t{1} << (k.size() < 63 ? k.size() : 63u);
      c.keyword_first_lengths[k.front() & 255u] |= len;
      c.keyword_last_lengths[k.back() & 255u] |= len;
      if (!c.keywords.find(k)) c.keywords[k] = i;
    }
  }
  c.action_kinds.clear();
  c.statement_plans.clear();
  c.counter_slots.clear();
  c.version = st.schema.version();
}

NestKey current_key(const EngineState& st, const RuntimeCache& c) {
  NestKey k;
  int32_t d = st.conv.nest.depth < 0 ? 0 : st.conv.nest.depth;
  k.length = d < kMaxNestLength ? d : kMaxNestLength;
  for (int32_t j = 0; j < k.length; ++j) {
    int32_t s = st.conv.nest.at(d - k.length + 1 + j);
    bool named = s >= 0 && static_cast<size_t>(s) < c.named_state.size() && c.named_state[s];
    k.states[j] = named ? s : kUnnamedState;
  }
  return k;
}

bool key_matches(const NestKey& key, const EventStatement& e) {
  const int32_t k = e.nest_length;
  if (k > key.length || k > kMaxNestLength) return false;
  for (int32_t j = 1; j <= k; ++j) {
    int32_t t = e.nest[j];
    if (t != kStateAny && t != key.states[key.length - k + j - 1]) return false;
  }
  return true;
}

bool folds_for_type(const EngineOptions& o, TextView type) {
  return (type == u"s" && !o.separator_case_sensitive) || (type == u"k" && !o.keyword_case_sensitive) ||
         (type == u"w" && !o.word_case_sensitive);
}

void set_bit(std::vector<uint64_t>& bits, char16_t c) { bits[c >> 6] |= uint64_t{1} << (c & 63); }

// The first candidate in statement order among the given lists and those the
// class adds (type "a" for all but exceptions, lists for words): the statement
// when it matches without evaluation, 0 when there is none, kMergeNeeded when
// it must be evaluated at recognition time.
int32_t first_candidate(const NestView& v, TypeClass cls, const Candidates* exact, const Candidates* open) {
  const Candidate* best = nullptr;
  auto consider = [&](const Candidates* list) {
    if (list && !list->empty() && (!best || list->front().statement < best->statement)) best = &list->front();
  };
  consider(exact);
  consider(open);
  if (cls != TypeClass::exc) consider(&v.any_statements);
  if (cls == TypeClass::w || cls == TypeClass::id) consider(&v.list_statements);
  if (!best) return 0;
  return best->kind == Candidate::match ? best->statement : kMergeNeeded;
}

std::unique_ptr<NestView> build_view(const EngineState& st, const RuntimeCache& c, const NestKey& key) {
  auto v = std::make_unique<NestView>();
  v->key = key;
  const EngineOptions& o = st.schema.options();
  const bool sep_exact = o.separator_case_sensitive;
  TextMap<char> listed;
  const int32_t n = statement_limit(st);
  for (int32_t i = 1; i <= n; ++i) {
    const EventStatement& e = st.schema.tables().events[i];
    const bool nest_ok = key_matches(key, e);
    if (e.pattern_type == u"s" && !e.pattern_text.empty()) {
      bool active = e.scope == u"g" || (e.scope != u"l" && o.separators_are_global) || nest_ok;
      if (active) {
        if (!e.value_flag) {
          v->separators.push_back({i, true, Text()});
          v->has_evaluated_separators = true;
        } else {
          Text t = sep_exact ? e.pattern_text : fold_text(c, e.pattern_text);
          if (listed.emplace(t, 0).second) v->separators.push_back({i, false, std::move(t)});
        }
      }
    }
    if (!nest_ok) continue;
    if (e.pattern_type == u"a") {
      v->any_statements.push_back({i, Candidate::match});
      continue;
    }
    if (e.pattern_type == u"l") v->list_statements.push_back({i, Candidate::list});
    TypeBucket& b = v->bucket_for(e.pattern_type);
    if (!e.value_flag && !e.pattern_text.empty()) {
      b.open.push_back({i, Candidate::evaluated});
    } else if (e.pattern_text.empty()) {
      b.open.push_back({i, Candidate::match});
    } else {
      Text t = folds_for_type(o, e.pattern_type) ? fold_text(c, e.pattern_text) : e.pattern_text;
      b.exact[t].list.push_back({i, Candidate::match});
    }
  }

  v->class_bucket.fill(-1);
  for (size_t b = 0; b < v->by_type.size() && b < 128; ++b) {
    const TypeClass cls = classify_type(v->by_type[b].first);
    if (cls != TypeClass::other && v->class_bucket[static_cast<size_t>(cls)] < 0)
      v->class_bucket[static_cast<size_t>(cls)] = static_cast<int8_t>(b);
  }

  // The answers that need no merge at recognition time.
  for (size_t b = 0; b < v->by_type.size(); ++b) {
    const TypeClass cls = classify_type(v->by_type[b].first);
    TypeBucket& bucket = v->by_type[b].second;
    bucket.first_unlisted = first_candidate(*v, cls, nullptr, &bucket.open);
    bucket.exact.for_each([&](ExactEntry& x) { x.first = first_candidate(*v, cls, &x.list, &bucket.open); });
  }
  for (size_t k = 0; k < v->first_unbucketed.size(); ++k)
    v->first_unbucketed[k] = first_candidate(*v, static_cast<TypeClass>(k), nullptr, nullptr);

  v->stop_bits.assign(65536 / 64, 0);
  std::vector<uint64_t> firsts(65536 / 64, 0);
  bool any_fixed = false;
  for (size_t idx = 0; idx < v->separators.size(); ++idx) {
    const SeparatorEntry& s = v->separators[idx];
    if (s.evaluated) continue;
    char16_t f = s.text[0];
    any_fixed = true;
    set_bit(firsts, f);
    if (f < 256)
      v->first_low[f].push_back(static_cast<int32_t>(idx));
    else
      v->first_high[f].push_back(static_cast<int32_t>(idx));
  }
  if (any_fixed) {
    if (sep_exact) {
      v->stop_bits = firsts;
    } else {
      for (uint32_t ch = 0; ch < 65536; ++ch) {
        char16_t f = c.lower_table[ch];
        if ((firsts[f >> 6] >> (f & 63)) & 1u) set_bit(v->stop_bits, static_cast<char16_t>(ch));
      }
    }
  }
  if (o.recognize_strings) set_bit(v->stop_bits, u'"');
  if (o.native_separators)
    for (char16_t ch = 0; ch < 33; ++ch) set_bit(v->stop_bits, ch);
  for (char16_t ch = 0; ch < 256; ++ch) {
    if (!v->may_stop(ch)) continue;
    const char16_t f = sep_exact ? ch : c.lower_table[ch];
    const std::vector<int32_t>* cands = v->first_candidates(f);
    const bool quote = o.recognize_strings && ch == u'"';
    uint8_t kind = kStopLook;
    if (!quote && cands && v->separators[static_cast<size_t>(cands->front())].text.size() == 1) {
      // The scan tries the candidates in order and takes a one-character one at once.
      kind = kStopOneSeparator;
    } else if (!quote && !cands && o.native_separators && ch < 33) {
      kind = kStopNative;
      v->skip_low[ch] = 1;
    }
    v->stop_low[ch] = kind;
    v->ascii_stops.add(ch);
  }
  return v;
}

}  // namespace

RuntimeCache& runtime_cache(EngineState& st) {
  RuntimeCacheHolder& h = st.schema.indexes;
  if (!h.cache) {
    h.cache = std::make_unique<RuntimeCache>();
    h.cache->lower_table = lower_table();
    rebuild(st, *h.cache);
  }
  RuntimeCache& c = *h.cache;
  if (c.version != st.schema.version()) rebuild(st, c);
  return c;
}

namespace {

// Remembers the nest as it stands, raw (its depth and top slots), for the
// inline check of nest_view.
void remember_nest(const EngineState& st, RuntimeCache& c) {
  const int32_t d = st.conv.nest.depth;
  const int32_t n = d < 0 ? 0 : (d < kMaxNestLength ? d : kMaxNestLength);
  for (int32_t j = 0; j < n; ++j) c.last_slots[j] = st.conv.nest.at(d - n + 1 + j);
  c.last_depth = d;
}

}  // namespace

const NestView& current_nest_view(EngineState& st) {
  RuntimeCache& c = runtime_cache(st);
  NestKey key = current_key(st, c);
  remember_nest(st, c);
  if (c.last_view && key == c.last_view->key) return *c.last_view;
  auto it = c.views.find(key);
  if (it == c.views.end()) {
    if (c.views.size() >= kMaxViews) {
      c.views.clear();
      c.last_view = nullptr;
    }
    it = c.views.emplace(key, build_view(st, c, key)).first;
  }
  c.last_view = it->second.get();
  return *c.last_view;
}

const NestView& view_after_move(EngineState& st, const NestView& from, int32_t statement, bool pure) {
  RuntimeCache& c = *st.schema.indexes.cache;  // validated with `from`
  NestView::Move& m = from.moves[static_cast<size_t>(statement) % from.moves.size()];
  if (pure && m.statement == statement && m.to) {
    // As current_nest_view leaves the cache, without building the key.
    remember_nest(st, c);
    c.last_view = const_cast<NestView*>(m.to);
    return *m.to;
  }
  // Looking the view up may drop every view, `from` with them.
  const bool from_stays = c.views.size() < kMaxViews;
  const NestView& to = current_nest_view(st);
  if (pure && from_stays) m = NestView::Move{statement, &to};
  return to;
}

}  // namespace morvane

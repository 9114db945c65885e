// Internal header of the morvane engine.
// Indexes that make the tokenizer and event recognition fast: the separators
// and the statements that apply in a nest, and the keyword set. They are
// derived from the compiled schema, the tokenizer options and the nest, and
// are rebuilt whenever one of those changes; patterns that are evaluated when
// used are kept by statement, never by value.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/object/limits.h"
#include "engine/object/text.h"

namespace morvane {

struct EngineState;
struct EventStatement;

/// Hash and equality that let unordered maps keyed by Text be searched with a TextView.
struct TextHash {
  using is_transparent = void;
  size_t operator()(TextView t) const noexcept { return std::hash<TextView>{}(t); }
};
struct TextEqual {
  using is_transparent = void;
  bool operator()(TextView a, TextView b) const noexcept { return a == b; }
};
template <class V>
using TextMap = std::unordered_map<Text, V, TextHash, TextEqual>;

/// A separator pattern active in a nest.
struct SeparatorEntry {
  int32_t statement = 0;  ///< its event statement
  bool evaluated = false; ///< value_flag off: the pattern is evaluated at every use
  Text text;              ///< the pattern, folded for comparison (unused when evaluated)
};

/// The statements of one pattern type that apply in a nest.
struct TypeBucket {
  TextMap<std::vector<int32_t>> exact;  ///< folded pattern text -> statements, ascending
  std::vector<int32_t> open;            ///< empty or evaluated patterns, ascending
};

/// Everything that depends on the top of the nest.
struct NestView {
  /// Active separators in statement order; fixed texts appear once (first statement).
  std::vector<SeparatorEntry> separators;
  bool has_evaluated_separators = false;
  /// 65536 bits over the raw character: the scan must look closer here
  /// (a fixed separator may start, a native separator or a string quote).
  std::vector<uint64_t> stop_bits;
  /// Folded first character -> indexes into `separators`, in list order.
  std::array<std::vector<int32_t>, 256> first_low;
  std::unordered_map<char16_t, std::vector<int32_t>> first_high;

  TextMap<TypeBucket> by_type;          ///< pattern type -> statements ("a" and "l" excluded)
  std::vector<int32_t> any_statements;  ///< pattern type "a", ascending
  std::vector<int32_t> list_statements; ///< pattern type "l", ascending

  const std::vector<int32_t>* first_candidates(char16_t folded) const {
    if (folded < 256) return first_low[folded].empty() ? nullptr : &first_low[folded];
    auto it = first_high.find(folded);
    return it == first_high.end() ? nullptr : &it->second;
  }
  bool may_stop(char16_t c) const { return (stop_bits[c >> 6] >> (c & 63)) & 1u; }
};

/// The top of the nest as far as statements can see it: up to kMaxNestLength
/// states, innermost last; states that no statement names are all alike.
struct NestKey {
  int32_t length = 0;
  std::array<int32_t, kMaxNestLength> states{};
  bool operator==(const NestKey& o) const {
    if (length != o.length) return false;
    for (int32_t i = 0; i < length; ++i)
      if (states[i] != o.states[i]) return false;
    return true;
  }
};
struct NestKeyHash {
  size_t operator()(const NestKey& k) const noexcept {
    uint64_t h = 1469598103934665603ull ^ static_cast<uint64_t>(k.length);
    for (int32_t i = 0; i < k.length; ++i) h = (h ^ static_cast<uint32_t>(k.states[i])) * 1099511628211ull;
    return static_cast<size_t>(h);
  }
};

/// The indexes, with what they were built from.
struct RuntimeCache {
  uint64_t generation = 0;   ///< RuntimeCacheHolder::generation when built
  int32_t event_count = -1;  ///< statements indexed
  uint32_t option_bits = 0;  ///< the options the indexes depend on
  std::vector<uint8_t> named_state;  ///< by state index: some statement's nest names it
  TextMap<int32_t> keywords;         ///< folded keyword -> first statement
  std::unordered_map<NestKey, std::unique_ptr<NestView>, NestKeyHash> views;
  NestKey last_key;
  NestView* last_view = nullptr;
  std::vector<char16_t> lower_table; ///< lower_char of every code unit (built when first needed)
  Text scratch;                      ///< reused buffer for folded texts
};

/// Owns the cache. Copying a holder gives an empty one and assigning to a
/// holder drops its cache, so a copied or re-initialised record never keeps
/// indexes of another schema.
struct RuntimeCacheHolder {
  std::unique_ptr<RuntimeCache> cache;
  uint64_t generation = 0;  ///< bumped by invalidate_runtime_caches
  RuntimeCacheHolder();
  ~RuntimeCacheHolder();
  RuntimeCacheHolder(const RuntimeCacheHolder&);
  RuntimeCacheHolder& operator=(const RuntimeCacheHolder&);
};

/// The cache, checked against the schema, the options and the generation.
RuntimeCache& runtime_cache(EngineState& st);
/// The view of the current nest (built on first use).
const NestView& current_nest_view(EngineState& st);
/// Lower-case of one code unit through the cache's table.
inline char16_t fold_unit(const RuntimeCache& c, char16_t ch) { return c.lower_table[ch]; }
/// True when statement `e` applies in the current nest: the nest is at least as
/// deep as the statement's and each of its states equals the nest entry at that
/// level or is "-".
bool statement_nest_matches(const EngineState& st, const EventStatement& e);

}  // namespace morvane

// Internal header of the morvane engine.
// The variable store: slots of the predefined and user variables, the name
// index and its cache, list membership sets. The reading and writing rules
// are the program layer's (engine/program/variables.h).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/base/text.h"

namespace morvane {

// Indexes of the predefined variables (fixed: the directory is built in this order).
inline constexpr int32_t kVarToken = 1;
inline constexpr int32_t kVarType = 2;
inline constexpr int32_t kVarIndent = 3;
inline constexpr int32_t kVarVersion = 4;      ///< p_version
inline constexpr int32_t kVarUnreachable = 5;  ///< a slot no name can reach
inline constexpr int32_t kVarIn = 6;
inline constexpr int32_t kVarOut = 7;
inline constexpr int32_t kVarPos = 8;
inline constexpr int32_t kVarBasic = 9;        ///< p_basic
inline constexpr int32_t kVarExtension = 10;   ///< p_extension
inline constexpr int32_t kVarRBasic = 11;      ///< p_rbasic
inline constexpr int32_t kVarRExtension = 12;  ///< p_rextension
inline constexpr int32_t kVarLocalPath = 13;   ///< p_local_path
inline constexpr int32_t kVarDepth = 14;       ///< #
inline constexpr int32_t kVarLevelValue = 15;  ///< @
inline constexpr int32_t kVarLevelState = 16;  ///< @state
inline constexpr int32_t kVarLevelNest = 17;   ///< @nest
inline constexpr int32_t kVarUmbrella = 18;    ///< p_umbrella
inline constexpr int32_t kVarShield = 19;      ///< p_shield
inline constexpr int32_t kVarParent = 20;      ///< p_parent
inline constexpr int32_t kVarRParent = 21;     ///< p_rparent
inline constexpr int32_t kVarProcessedFiles = 22;
inline constexpr int32_t kVarFile = 23;        ///< p_file
inline constexpr int32_t kVarRFile = 24;       ///< p_rfile
inline constexpr int32_t kVarFileForGui = 25;  ///< p_file_for_GUI
inline constexpr int32_t kVarSource = 26;      ///< p_source
inline constexpr int32_t kVarRound = 27;       ///< p_round

/// Hash of names that also accepts views, so lookups need no temporary text.
struct VariableNameHash {
  using is_transparent = void;
  size_t operator()(TextView name) const noexcept { return std::hash<TextView>{}(name); }
};

/// Lines of a list held in a user variable, for membership tests without a scan.
/// A set is current while its version equals the variable's write count.
struct ListLines {
  std::unordered_set<Text, VariableNameHash, std::equal_to<>> exact;
  std::unordered_set<Text, VariableNameHash, std::equal_to<>>
      folded;  ///< lines folded as list tests fold them (engine/program/lists.h)
  uint64_t exact_version = 0;
  uint64_t folded_version = 0;
};

/// The units of a name as two words and its length. For a name of at most
/// eight units the key holds every unit (two names with equal keys are the
/// same name); for a longer one it holds the first and the last four.
struct NameKey {
  uint64_t head = 0;
  uint64_t tail = 0;
  size_t size = 0;
};

/// A name seen before and its slot. The slot of a plain name (one without the
/// index character) never changes once the name exists, so the entry stays
/// right while the index character is the one the cache was filled under.
struct NameCacheEntry {
  NameKey key;
  Text name;              ///< compared as well for names longer than eight units
  int32_t slot = 0;       ///< 0: the entry is free; kNameAbsent: a plain name that did not exist
  size_t slots_then = 0;  ///< for kNameAbsent: the number of slots when it was found missing
};

/// The slot answer for a plain name that does not exist. Such an answer stays
/// right while no variable is created, that is while the number of slots is
/// the one it was found under.
inline constexpr int32_t kNameAbsent = -1;

/// Entries of the name cache (a power of two): a name may sit at one of two
/// positions given by its hash.
inline constexpr size_t kNameCacheEntries = 256;
static_assert((kNameCacheEntries & (kNameCacheEntries - 1)) == 0, "the cache size is a power of two");

namespace name_cache_detail {

[[gnu::always_inline]] inline uint64_t load64(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The units of a name of at most 3 units (0, 2, 4 or 6 bytes) as one word.
[[gnu::always_inline]] inline uint64_t load_short(const char* p, size_t bytes) {
  if (bytes >= 4) {
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + bytes - 4, 4);  // overlaps `lo` for 4 bytes
    return lo | (uint64_t{hi} << 32);
  }
  if (bytes == 0) return 0;
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

inline constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;

}  // namespace name_cache_detail

[[gnu::always_inline]] inline NameKey NameKeyOf(TextView name) {
  using namespace name_cache_detail;
  const char* p = reinterpret_cast<const char*>(name.data());
  const size_t bytes = name.size() * sizeof(char16_t);
  NameKey key;
  key.size = name.size();
  if (bytes >= 8) {
    key.head = load64(p);
    key.tail = load64(p + bytes - 8);  // overlaps the head for fewer than eight units
  } else {
    key.head = load_short(p, bytes);
  }
  return key;
}

[[gnu::always_inline]] inline uint64_t NameKeyHash(const NameKey& key) {
  using namespace name_cache_detail;
  uint64_t h = (key.head ^ ((key.tail << 23) | (key.tail >> 41)) ^ (key.size * kMix)) * kMix;
  return h ^ (h >> 29);
}

[[gnu::always_inline]] inline bool SameNameKey(const NameKey& a, const NameKey& b) {
  return a.head == b.head && a.tail == b.tail && a.size == b.size;
}

/// Whether two names hold the same units, compared four units at a time.
[[gnu::always_inline]] inline bool SameNameUnits(TextView a, TextView b) {
  using namespace name_cache_detail;
  if (a.size() != b.size()) return false;
  const char* p = reinterpret_cast<const char*>(a.data());
  const char* q = reinterpret_cast<const char*>(b.data());
  const size_t bytes = a.size() * sizeof(char16_t);
  if (bytes < 8) return load_short(p, bytes) == load_short(q, bytes);
  for (size_t i = 0; i + 8 < bytes; i += 8)
    if (load64(p + i) != load64(q + i)) return false;
  return load64(p + bytes - 8) == load64(q + bytes - 8);  // the last four (may overlap)
}

/// Whether the cache entry holds `name`, whose key is `key`.
[[gnu::always_inline]] inline bool NameCacheHolds(const NameCacheEntry& entry, const NameKey& key, TextView name,
                                                  const std::vector<Text>& names) {
  return SameNameKey(entry.key, key) &&
         (entry.slot > 0 || (entry.slot == kNameAbsent && entry.slots_then == names.size())) &&
         (key.size <= 8 || SameNameUnits(entry.name, name));
}

inline size_t NameCacheFirstPosition(uint64_t h) { return (h >> 8) & (kNameCacheEntries - 1); }
inline size_t NameCacheSecondPosition(uint64_t h) { return (h >> 24) & (kNameCacheEntries - 1); }

/// The variable store. Indexes are slot numbers in order of first creation;
/// slot 0 is never used, slots 1..27 are the predefined variables.
struct VariableStore {
  std::vector<Text> names;   ///< name of each slot; empty for slot 0 and the unreachable slot 5
  std::vector<Text> values;  ///< user values by index; entries 0..27 exist but stay unused
  /// Name -> slot, for every reachable slot (an O(1) stand-in for the 33-character directory).
  std::unordered_map<Text, int32_t, VariableNameHash, std::equal_to<>> slot_of;
  std::vector<uint64_t> write_counts;                 ///< per user variable: bumped by every write (1 at creation)
  std::unordered_map<int32_t, ListLines> list_lines;  ///< membership sets of list variables
  std::vector<Text> level_values;                     ///< the "@" value of each nest level; never cleared
  int32_t resolution_rounds_left = 0;                 ///< rounds left to the name resolution in progress
  int32_t resolution_depth = 0;                       ///< nesting of name resolutions (a name inside a name)
  int32_t operand_depth = 0;                          ///< nesting of string-operand evaluations
  /// Plain names looked up before, by a short hash of the name, so that a
  /// statement run again finds its slot without the name index.
  std::array<NameCacheEntry, kNameCacheEntries> name_cache;
  Text name_cache_index_char;  ///< the index character the entries were found under
  /// Per slot: the write count at which the value was last known to be a
  /// whole number of digits written the way a number is written back (no
  /// sign, no leading zero); any other write makes it stale.
  std::vector<uint64_t> number_versions;
  /// Off: every lookup and statement takes the plain path (the reference of the tests).
  bool quick_paths = true;
  /// Bumped whenever the variables are built afresh (and slots numbered anew).
  uint64_t epoch = 0;
};

/// Whether the name cache answers for the index character `index_char` (the
/// quick paths are on and the entries were found under that character).
[[gnu::always_inline]] inline bool NameCacheCurrent(const VariableStore& vs, const Text& index_char) {
  const Text& cached_index = vs.name_cache_index_char;
  return vs.quick_paths && (index_char.size() == 1 ? cached_index.size() == 1 && cached_index[0] == index_char[0]
                                                   : SameNameUnits(cached_index, index_char));
}

/// Slot of `name` when the name cache holds it, for a cache that is current
/// (NameCacheCurrent): kNameAbsent for a plain name known not to exist; 0 when
/// the cache does not know the name.
[[gnu::always_inline]] inline int32_t NameCacheSlot(const VariableStore& vs, TextView name) {
  const NameKey key = NameKeyOf(name);
  const uint64_t h = NameKeyHash(key);
  const NameCacheEntry& first = vs.name_cache[NameCacheFirstPosition(h)];
  if (NameCacheHolds(first, key, name, vs.names)) return first.slot;
  const NameCacheEntry& second = vs.name_cache[NameCacheSecondPosition(h)];
  if (NameCacheHolds(second, key, name, vs.names)) return second.slot;
  return 0;
}

/// Slot of `name` when the name cache holds it under the index character
/// `index_char` (then the name is plain and exists); 0 when it does not hold
/// it or knows it does not exist, and the caller asks PlainVariableIndex.
[[gnu::always_inline]] inline int32_t CachedVariableIndex(const VariableStore& vs, const Text& index_char,
                                                          TextView name) {
  if (!NameCacheCurrent(vs, index_char)) return 0;
  const int32_t slot = NameCacheSlot(vs, name);
  return slot > 0 ? slot : 0;
}

}  // namespace morvane

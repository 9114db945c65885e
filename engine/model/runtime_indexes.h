// Internal header of the morvane engine.
// The indexes that make the tokenizer and event recognition fast, as data:
// the separators and the statements that apply in a nest, and the keyword
// set. They are derived from the compiled schema, the tokenizer options and
// the nest, carry the schema version they were built for, and are rebuilt by
// the runtime (engine/runtime/runtime_cache.h) when it moved on; patterns
// that are evaluated when used are kept by statement, never by value.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/char_scan.h"
#include "engine/base/limits.h"
#include "engine/base/text.h"

namespace morvane {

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

/// A small open-addressing map from texts to values, hashed on the length and
/// three characters: cheap to probe with a token, exact on every hit.
template <class V>
class TextIndex {
 public:
  bool empty() const { return entries_.empty(); }
  const std::pair<Text, V>* find(TextView t) const {
    if (entries_.empty()) return nullptr;
    for (uint32_t i = hash(t) & mask_;; i = (i + 1) & mask_) {
      int32_t e = slots_[i];
      if (e == 0) return nullptr;
      const auto& entry = entries_[static_cast<size_t>(e - 1)];
      if (same_units(entry.first, t)) return &entry;
    }
  }
  /// Calls f(value) for every entry.
  template <class F>
  void for_each(F&& f) {
    for (auto& entry : entries_) f(entry.second);
  }
  /// The entries, numbered from 0 in the order they came; find's answer is
  /// entries()[number_of(answer)].
  const std::vector<std::pair<Text, V>>& entries() const { return entries_; }
  size_t number_of(const std::pair<Text, V>* entry) const { return static_cast<size_t>(entry - entries_.data()); }
  /// The value of `t`, inserted default-constructed when absent.
  V& operator[](const Text& t) {
    if (const auto* hit = find(t)) return const_cast<V&>(hit->second);
    if ((entries_.size() + 1) * 2 > slots_.size()) grow();
    entries_.emplace_back(t, V{});
    place(static_cast<int32_t>(entries_.size()));
    return entries_.back().second;
  }

 private:
  static uint32_t hash(TextView t) {
    uint32_t h = static_cast<uint32_t>(t.size()) * 0x9E3779B1u;
    if (!t.empty()) {
      h ^= t[0] * 0x85EBCA6Bu;
      h = (h << 13 | h >> 19) ^ t[t.size() - 1] * 0xC2B2AE35u;
      h = (h << 11 | h >> 21) ^ t[t.size() / 2] * 0x27D4EB2Fu;
    }
    return h ^ (h >> 16);
  }
  void place(int32_t e) {
    uint32_t i = hash(entries_[static_cast<size_t>(e - 1)].first) & mask_;
    while (slots_[i] != 0) i = (i + 1) & mask_;
    slots_[i] = e;
  }
  void grow() {
    size_t n = slots_.empty() ? 16 : slots_.size() * 2;
    slots_.assign(n, 0);
    mask_ = static_cast<uint32_t>(n - 1);
    for (size_t e = 1; e <= entries_.size(); ++e) place(static_cast<int32_t>(e));
  }
  std::vector<std::pair<Text, V>> entries_;
  std::vector<int32_t> slots_;  // 1-based entry numbers, 0 = empty
  uint32_t mask_ = 0;
};

/// What a run needs to take a view's tokens many at once when each is only
/// counted (or recognised by a statement that does nothing), or when each is
/// copied as it stands: the characters split into blanks (native separators
/// skipped before a token), separators (one character, each the token of
/// such a statement), others (anything the scan must look at one token at a
/// time) and the characters of words; the statements and the counters they
/// run. Built once from the view and the statements' plans.
struct CountView {
  static constexpr uint8_t kMaxCounters = 8;
  static constexpr uint8_t kNoCounter = kMaxCounters;  ///< a statement that does nothing
  bool built = false;
  bool usable = false;  ///< words are taken this way (else nothing is)
  /// Of the others, those that always end a word before them: a word that
  /// runs up to one is whole.
  AsciiSet enders;
  bool copies = false;  ///< the tokens are copied as they stand (no blanks then): else counted
  BlockSets sets;
  /// The words' statement: its gates, counter (or kNoCounter) and queued records.
  uint16_t word_gates = 0;
  uint8_t word_counter = kNoCounter;
  int32_t word_queued = 0;
  /// The same for each separator in `sets.separators`, by character.
  std::array<uint16_t, 128> separator_gates{};
  std::array<uint8_t, 128> separator_counter{};
  std::array<int32_t, 128> separator_queued{};
  uint16_t max_gates = 0;
  /// Whether every separator has the same gates, counter and queued records:
  /// those below, so that separators are taken by their number alone.
  bool uniform_separators = true;
  uint16_t any_gates = 0;
  uint8_t any_counter = kNoCounter;
  int32_t any_queued = 0;
  /// How many tokens a run takes one by one before it tries a stretch here
  /// again, and how many after the next stretch that takes few: a view
  /// whose stretches are short (long words, frequent keywords) stops trying.
  static constexpr uint32_t kFirstWait = 8;
  uint32_t wait = 0;
  uint32_t back_off = kFirstWait;
  /// The counter actions of these statements, each once.
  std::array<int32_t, kMaxCounters> counter_actions{};
  uint8_t counters = 0;
  /// What a statement emits in place of its token, as units of `replacements`.
  struct Replacement {
    uint16_t from = 0;
    uint8_t length = 0;
  };
  Text replacements;
  /// In a view that copies, the separators whose statement emits fixed texts
  /// (and the separator itself, any number of times), or nothing, in place of
  /// the separator alone, and what each emits: it stands in for the
  /// separator in what a stretch copies. `replaces`: a stretch of the view
  /// writes to the result itself (separators or keywords are replaced).
  bool replaces = false;
  bool replaces_separators = false;
  AsciiSet replaced;
  std::array<Replacement, 128> separator_texts{};
  /// In a view that copies, what each keyword's statement emits in its place,
  /// by the keyword's number in the keyword index: kKeywordStops (the
  /// stretch ends before it), kKeywordCopied (it emits itself), or an index
  /// into keyword_texts. Empty: every keyword stops a stretch.
  static constexpr int32_t kKeywordStops = -1;
  static constexpr int32_t kKeywordCopied = -2;
  std::vector<int32_t> keyword_edits;
  std::vector<Replacement> keyword_texts;
  /// The most units a unit of a stretch's text may emit: 1, or more with
  /// replaced separators or keywords.
  uint32_t most_emitted = 1;
};

/// A separator pattern active in a nest.
struct SeparatorEntry {
  int32_t statement = 0;   ///< its event statement
  bool evaluated = false;  ///< value_flag off: the pattern is evaluated at every use
  Text text;               ///< the pattern, folded for comparison (unused when evaluated)
};

/// A statement that may recognise a token, and what is left to test once its
/// nest and type are known to fit.
struct Candidate {
  enum Kind : uint8_t {
    match,      ///< nothing: a fixed pattern found by its text, an empty pattern, or type "a"
    evaluated,  ///< the pattern is evaluated and compared
    list,       ///< the token must be a member of the list variable
  };
  int32_t statement = 0;
  Kind kind = match;
};
using Candidates = std::vector<Candidate>;

/// What recognition answers without merging: the first candidate in statement
/// order when nothing has to be evaluated to find it (a statement, or 0 when
/// there is no candidate at all), or kMergeNeeded.
inline constexpr int32_t kMergeNeeded = -1;
/// Not answered yet (separator_answers).
inline constexpr int32_t kAnswerUnknown = -2;

/// The statements of one fixed pattern text.
struct ExactEntry {
  Candidates list;               ///< ascending
  int32_t first = kMergeNeeded;  ///< the answer for a token with this text
};

/// The statements of one pattern type that apply in a nest.
struct TypeBucket {
  TextIndex<ExactEntry> exact;            ///< folded pattern text -> statements
  Candidates open;                        ///< empty or evaluated patterns, ascending
  int32_t first_unlisted = kMergeNeeded;  ///< the answer for a text not in `exact`
};

/// The token types recognition tells apart without comparing texts.
enum class TypeClass : uint8_t { other, w, id, s, k, n, exc, count };

/// The class of a token type text; anything unlisted is `other`.
inline TypeClass classify_type(const Text& t) {
  switch (t.size()) {
    case 1:
      switch (t[0]) {
        case u'w': return TypeClass::w;
        case u's': return TypeClass::s;
        case u'k': return TypeClass::k;
        case u'n': return TypeClass::n;
        default: return TypeClass::other;
      }
    case 2: return t[0] == u'i' && t[1] == u'd' ? TypeClass::id : TypeClass::other;
    case 3: return t[0] == u'e' && t[1] == u'x' && t[2] == u'c' ? TypeClass::exc : TypeClass::other;
    default: return TypeClass::other;
  }
}

/// What the scan finds at a character below 256 where it may stop.
inline constexpr uint8_t kStopLook = 1;          ///< look closer: a longer separator may start, a quote
inline constexpr uint8_t kStopOneSeparator = 2;  ///< a fixed separator of this one character stands here
inline constexpr uint8_t kStopNative = 3;        ///< only a native separator (see skip_low)

/// How a statement's actions run, with the range of its action records.
struct StatementPlan {
  uint8_t plan = 0;
  /// How a run of tokens (engine/runtime/token_run.h) takes the statement.
  uint8_t shape = 0;
  /// The gate ticks the plain steps pass for it: 1 without actions, else its
  /// actions and 2 (the dialog's gate and the queue's last).
  uint16_t gates = 0;
  int32_t first_action = 0;
  int32_t last_action = 0;
  /// Its records as the queue would hold them: 0 without actions.
  int32_t queued = 0;
  /// Of its actions, those that emit the token, and the units of the texts
  /// the others emit (at most 0xFFFFFFFF): what a run's room must hold.
  uint32_t token_emits = 0;
  uint32_t text_units = 0;
};
inline constexpr uint8_t kShapeNone = 0;     ///< not in runs
inline constexpr uint8_t kShapeNothing = 1;  ///< only emits, yet emits nothing (no actions, or only ":n")
inline constexpr uint8_t kShapeToken = 2;    ///< its one action emits the token
inline constexpr uint8_t kShapeEmits = 3;    ///< only emits: the token, texts and ":n"
inline constexpr uint8_t kShapeCounter = 4;  ///< its one action is a counter "+name.d"
inline constexpr uint8_t kShapeMoves = 5;    ///< emits as kShapeEmits, and moves the nest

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

  /// Pattern type -> statements (type "a" excluded); few types, searched in order.
  std::vector<std::pair<Text, TypeBucket>> by_type;
  Candidates any_statements;   ///< pattern type "a", ascending
  Candidates list_statements;  ///< pattern type "l" (for words and identifiers), ascending

  const std::vector<int32_t>* first_candidates(char16_t folded) const {
    if (folded < 256) return first_low[folded].empty() ? nullptr : &first_low[folded];
    auto it = first_high.find(folded);
    return it == first_high.end() ? nullptr : &it->second;
  }
  /// By type class (not `other`): the index into by_type of that type's bucket, or -1.
  std::array<int8_t, static_cast<size_t>(TypeClass::count)> class_bucket{};
  /// The bucket of a type whose class is already known.
  const TypeBucket* bucket(TypeClass cls, TextView type) const {
    if (cls == TypeClass::other) return bucket(type);
    const int8_t b = class_bucket[static_cast<size_t>(cls)];
    return b < 0 ? nullptr : &by_type[static_cast<size_t>(b)].second;
  }
  const TypeBucket* bucket(TextView type) const {
    for (const auto& [t, b] : by_type)
      if (t == type) return &b;
    return nullptr;
  }
  TypeBucket& bucket_for(const Text& type) {
    for (auto& [t, b] : by_type)
      if (t == type) return b;
    return by_type.emplace_back(type, TypeBucket{}).second;
  }
  bool may_stop(char16_t c) const { return (stop_bits[c >> 6] >> (c & 63)) & 1u; }
  /// stop_bits for the characters below 256, one byte each (the common case
  /// in the scan's tight loop): 0 where the scan cannot stop, else one of the
  /// kStop kinds.
  std::array<uint8_t, 256> stop_low{};
  /// Characters below 256 that only separate natively (below 33, no fixed
  /// separator starts with them, no string quote): skipped before a token.
  std::array<uint8_t, 256> skip_low{};
  bool may_stop_fast(char16_t c) const { return c < 256 ? stop_low[c] != 0 : may_stop(c); }
  /// The ASCII characters where stop_low is set, for the block scan of a long word.
  AsciiSet ascii_stops;
  /// How a run takes this view's tokens many at once when they are only
  /// counted or copied (engine/runtime/count_stretch.h); built there on use.
  mutable CountView counting;
  /// By type class (not `other`): the answer for a type without a bucket.
  std::array<int32_t, static_cast<size_t>(TypeClass::count)> first_unbucketed{};
  /// The answer for a one-character separator token below 256, filled on first use.
  mutable std::array<int32_t, 256> separator_answers = filled_answers();
  /// The nest top this view is for.
  NestKey key;
  /// Where a statement's one nest move leads from this view, when that
  /// depends on this view's nest top alone (see view_after_move); by
  /// statement, a few remembered, filled on use.
  struct Move {
    int32_t statement = 0;
    const NestView* to = nullptr;
  };
  mutable std::array<Move, 8> moves{};
  static std::array<int32_t, 256> filled_answers() {
    std::array<int32_t, 256> a;
    a.fill(kAnswerUnknown);
    return a;
  }
};

/// The indexes, with what they were built from.
struct RuntimeCache {
  uint64_t version = 0;              ///< the schema version the indexes were built for
  std::vector<uint8_t> named_state;  ///< by state index: some statement's nest names it
  TextIndex<int32_t> keywords;       ///< folded keyword -> first statement
  /// By the folded first character & 255: bit n set when some folded keyword
  /// starting with it has n characters (bit 63: 63 or more); the same by the
  /// last character. Most words are told from every keyword by these alone.
  std::array<uint64_t, 256> keyword_first_lengths{};
  std::array<uint64_t, 256> keyword_last_lengths{};

  /// False when no keyword of this length starts and ends with these folded characters.
  bool may_be_keyword(size_t length, char16_t first, char16_t last) const {
    const uint32_t n = length < 63 ? static_cast<uint32_t>(length) : 63u;
    return ((keyword_first_lengths[first & 255u] & keyword_last_lengths[last & 255u]) >> n) & 1u;
  }
  std::unordered_map<NestKey, std::unique_ptr<NestView>, NestKeyHash> views;
  NestView* last_view = nullptr;
  int32_t last_depth = -1;  ///< the nest as last seen, raw: depth and top slots
  std::array<int32_t, kMaxNestLength> last_slots{};
  std::vector<char16_t> lower_table;  ///< lower_char of every code unit (built when first needed)
  Text scratch;                       ///< reused buffer for folded texts

  /// How each action record runs when its statement runs without the queue
  /// (see direct_actions.h); by action number, filled on first use.
  std::vector<uint8_t> action_kinds;
  /// By statement: its plan (kPlanUnknown until first used, see
  /// direct_actions.h) and its actions, read together for every token.
  std::vector<StatementPlan> statement_plans;
  /// By action number: the variable slot a counter action counted in when it
  /// last ran directly (0: not known), for the variables of `counter_epoch`.
  std::vector<int32_t> counter_slots;
  uint64_t counter_epoch = 0;
};

/// Owns the cache. Copying a holder gives an empty one and assigning to a
/// holder drops its cache, so a copied or re-initialised record never keeps
/// indexes of another schema.
struct RuntimeCacheHolder {
  std::unique_ptr<RuntimeCache> cache;
  /// The view the tokenizer validated for the token it just read, or null.
  /// Set by the plain scan, cleared by every tokenizer call; the dialog takes
  /// it for the recognition that follows at once, so the nest is checked once
  /// per token.
  const NestView* token_view = nullptr;
  /// Tokens the dialog took in runs of emitting tokens (a count the tests read).
  uint64_t run_tokens = 0;
  RuntimeCacheHolder();
  ~RuntimeCacheHolder();
  RuntimeCacheHolder(const RuntimeCacheHolder&);
  RuntimeCacheHolder& operator=(const RuntimeCacheHolder&);
};

/// Lower-case of one code unit through the cache's table.
inline char16_t fold_unit(const RuntimeCache& c, char16_t ch) { return c.lower_table[ch]; }

}  // namespace morvane

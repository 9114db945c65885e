// Internal header of the morvane engine, private to runs of tokens
// (token_run.cpp): a stretch of tokens that are only counted, or only copied
// as they stand, taken many at once. Where each word and each one-character
// separator of the current view is answered by a statement whose one action
// is a counter or that does nothing (or, in a view that copies, whose one
// action emits the token), a run need not look at the tokens one by one: a
// block of 32 units is split into words, blanks, separators and others at
// once, the words are counted by where they start and the separators by
// their number, and the counters are added together at the end; a view that
// copies copies the stretch's text whole, with what a separator or a keyword
// emits in its place where its statement emits fixed texts (and itself) or
// nothing. The stretch ends before anything else (a character the scan must
// look at, any other keyword, the end of the text or of the result's room,
// a block whose tokens the run's gate ticks cannot take), and never takes a
// word it has not seen end. Tested against the token-by-token steps in
// token_run_test.cpp.
#pragma once

#include <algorithm>
#include <array>

#include "engine/model/engine_state.h"
#include "engine/program/counter.h"
#include "engine/runtime/runtime_cache.h"
#include "engine/runtime/token_reading.h"

// Internal to the library: calls from inside it bind directly, never through the PLT.
#pragma GCC visibility push(hidden)

namespace morvane {

/// Builds view.counting from the view and the statements' plans (see
/// CountView).
void build_count_view(EngineState& st, RuntimeCache& cache, const NestView& view);

/// Appends [p, p + n) to `to`: out of line, as a call to the library's
/// copy, which is faster than what the compiler puts in place for a length
/// it does not know.
void append_units(Text& to, const char16_t* p, size_t n);

/// The units of a block a stretch classifies at once.
inline constexpr size_t kStretchBlock = 32;
/// The fewest tokens a stretch must take to be worth its set-up.
inline constexpr uint32_t kWorthAStretch = 4;
/// The gate ticks a run must have left for a stretch: room for that many
/// tokens, each at most the view's max_gates. A stretch takes whole blocks
/// of tokens, and ends before a block whose tokens the ticks left cannot take.
inline uint32_t stretch_floor(const CountView& cv) { return kWorthAStretch * cv.max_gates; }

/// What a stretch of `cv` does with `keyword`, an entry of the keyword index:
/// kKeywordStops, kKeywordCopied, or the index of what it emits in its place.
inline int32_t keyword_edit(const CountView& cv, const RuntimeCache& cache, const std::pair<Text, int32_t>* keyword) {
  return cv.keyword_edits.empty() ? CountView::kKeywordStops : cv.keyword_edits[cache.keywords.number_of(keyword)];
}

/// What a stretch leaves for the run: the token record's last token and
/// where its scan started, as a run keeps them, and the units it appended to
/// the result itself (a view that replaces separators or keywords).
struct CountedTokens {
  size_t last_start = 0;  ///< 1-based
  token_reading::PlainSpan last;
  size_t emitted = 0;
  /// The stretch ended before a block whose tokens the gate ticks left
  /// could not take: the run's end is near, not the stretch's.
  bool ticks_ended = false;
};

/// Takes the tokens from 1-based `position` on while each is a word (not a
/// keyword, unless cv replaces or copies it) or a separator of `cv` (usable,
/// its counters ready), the text has a whole block left, `budget` (the run's
/// gate ticks left) keeps a tick after each block's tokens and, when cv
/// copies, `room` (the result's) holds the units it emits. Returns how many it took; after any, `position`, `budget`,
/// `max_queue`, the counters and `out` are as the run would leave them after
/// taking the same tokens one by one, and a view that copies has the text
/// from where the stretch started to `position` - 1 to copy; one that
/// replaces separators or keywords has appended that text to `result`
/// instead, each replaced token as what it emits (whatever the run held for
/// the result must be in it before). 0: nothing changed.
template <class Runs>
[[gnu::always_inline]] inline uint32_t count_stretch(EngineState& st, RuntimeCache& cache, const CountView& cv,
                                                     const Text& text, size_t& position, uint32_t& budget, size_t room,
                                                     int32_t& max_queue, CountedTokens& out, Text& result, Runs runs) {
  constexpr size_t kBlock = kStretchBlock;
  // A stretch ends this far on at the latest, well within the plain scan's
  // reach, so that no word it takes is longer than the scan would read.
  constexpr size_t kMostUnits = 4096;
  const size_t start = position - 1;
  const size_t length = text.size();
  const uint32_t floor = stretch_floor(cv);
  if (start + kBlock > length || budget <= floor) return 0;
  // Each counter must take every count of the stretch in place: a number of
  // at most nine digits that stays below 10^9 (a token passes a gate at least).
  std::array<int32_t, CountView::kMaxCounters> slots{};
  for (uint8_t k = 0; k < cv.counters; ++k) {
    const auto n = static_cast<size_t>(cv.counter_actions[k]);
    if (n >= cache.counter_slots.size()) return 0;
    int32_t& slot = cache.counter_slots[n];
    if (slot == 0) {
      slot = CounterSlot(st, TextView(st.schema.tables().actions[n].part3).substr(1));
      if (slot == 0) return 0;
    }
    slots[k] = slot;
    const int64_t value = QuickCounterValue(st.conv.vars, slot);
    if (value < 0 || value + 9 * int64_t{budget} >= 1000000000) return 0;
  }
  const char16_t* t = text.data();
  // (what a view that copies emits is at most most_emitted units a unit)
  const size_t cap = std::min(length, start + (cv.copies ? std::min(room / cv.most_emitted, kMostUnits) : kMostUnits));
  const EngineOptions& o = st.schema.options();
  const bool keywords = !cache.keywords.empty();
  uint32_t left = budget;
  uint32_t words = 0, separators = 0;
  std::array<uint32_t, CountView::kMaxCounters + 1> counts{};  // by counter; kNoCounter: statements doing nothing
  size_t last_word = 0;                                        // where the last word counted starts
  uint32_t in_word = 0;                                        // 1 when the unit before the block is a word's
  size_t stop = start;                                         // where the stretch stopped looking
  size_t copied = start;                                       // text before it is in the result (cv.replaces)
  const size_t result_before = result.size();
  // The keywords of a block replaced in place, in the order of the text.
  struct KeywordEdit {
    size_t from, to;
    int32_t text;
  };
  std::array<KeywordEdit, kBlock / 2 + 1> edits;
  // The text up to `from` as it stands, then `r` in place of [from, to).
  const auto replace = [&](size_t from, size_t to, CountView::Replacement r) {
    append_units(result, t + copied, from - copied);
    append_units(result, cv.replacements.data() + r.from, r.length);
    copied = to;
  };
  const auto apply = [&](const KeywordEdit& e) {
    replace(e.from, e.to, cv.keyword_texts[static_cast<size_t>(e.text)]);
  };
  for (size_t b = start;; b += kBlock) {
    uint32_t edit_count = 0;
    if (b + kBlock > cap) {
      stop = b;
      break;
    }
    const BlockMasks m = runs.masks(t + b, cv.sets);
    const uint32_t word = ~(m.blanks | m.separators | m.others);
    // Only the units before the first other one count, and before the
    // first keyword.
    uint32_t stop_at = m.others ? static_cast<uint32_t>(__builtin_ctz(m.others)) : 32;
    const uint32_t all_starts = word & ~(word << 1 | in_word);
    if (keywords) {
      // The words that end in the block (one that ends at its last unit
      // may go on), the one before it first when it ended there.
      uint32_t ends = word & ~(word >> 1) & 0x7FFFFFFFu;
      uint32_t starts_left = all_starts;
      bool carried = in_word != 0;  // the word before the block, not yet looked at
      bool keyword_before = false;
      for (;;) {
        size_t from, to;
        if (carried && !(word & 1u)) {
          // (a word that runs into the stop is the end's to look at)
          if (stop_at == 0) break;
          from = last_word;
          to = b;
        } else if (ends) {
          const auto end_at = static_cast<uint32_t>(__builtin_ctz(ends));
          ends &= ends - 1;
          // A word that runs into the stop is not taken anyway.
          if (end_at + 1 >= stop_at) break;
          if (carried) {
            from = last_word;
          } else {
            from = b + static_cast<size_t>(__builtin_ctz(starts_left));
            starts_left &= starts_left - 1;
          }
          to = b + end_at + 1;
        } else {
          break;
        }
        const bool was_carried = carried;
        carried = false;
        const std::pair<Text, int32_t>* keyword = nullptr;
        if (token_reading::word_class(o, cache, TextView(t + from, to - from), &keyword) == TypeClass::k) {
          // A keyword emitted as itself or as fixed texts is taken as a word,
          // what it emits standing in for it.
          const int32_t edit = keyword_edit(cv, cache, keyword);
          if (edit == CountView::kKeywordCopied) continue;
          if (edit >= 0) {
            edits[edit_count++] = KeywordEdit{from, to, edit};
            continue;
          }
          if (was_carried)
            keyword_before = true;
          else
            stop_at = static_cast<uint32_t>(from - b);
          break;
        }
      }
      if (keyword_before) {
        // The word before the block is a keyword: the stretch ends before it.
        stop = b;
        break;
      }
    }
    const uint32_t first_other = stop_at;
    const uint32_t region = first_other == 32 ? ~uint32_t{0} : (uint32_t{1} << first_other) - 1;
    const uint32_t starts = all_starts & region;
    const uint32_t seps = m.separators & region;
    const auto new_words = static_cast<uint32_t>(__builtin_popcount(starts));
    const auto new_separators = static_cast<uint32_t>(__builtin_popcount(seps));
    // The block's tokens must leave a tick before the next full step gate,
    // as the run leaves one after each token.
    uint32_t gates = new_words * cv.word_gates;
    if (cv.uniform_separators) {
      gates += new_separators * cv.any_gates;
    } else {
      for (uint32_t s = seps; s; s &= s - 1) gates += cv.separator_gates[t[b + static_cast<size_t>(__builtin_ctz(s))]];
    }
    if (gates >= left) {
      stop = b;
      out.ticks_ended = true;
      break;
    }
    left -= gates;
    words += new_words;
    if (starts) last_word = b + 31 - static_cast<size_t>(__builtin_clz(starts));
    if (cv.uniform_separators && !cv.replaces_separators) {
      counts[cv.any_counter] += new_separators;
      if (seps) max_queue = std::max(max_queue, cv.any_queued);
      for (uint32_t e = 0; e < edit_count; ++e) apply(edits[e]);
    } else {
      uint32_t e = 0;
      for (uint32_t s = seps; s; s &= s - 1) {
        const size_t at = b + static_cast<size_t>(__builtin_ctz(s));
        while (e < edit_count && edits[e].from < at) apply(edits[e++]);
        const char16_t c = t[at];
        ++counts[cv.separator_counter[c]];
        max_queue = std::max(max_queue, cv.separator_queued[c]);
        if (cv.replaces_separators && cv.replaced.contains(c)) replace(at, at + 1, cv.separator_texts[c]);
      }
      while (e < edit_count) apply(edits[e++]);
    }
    separators += new_separators;
    if (first_other < 32) {
      stop = b + first_other;
      if (first_other > 0) in_word = (word >> (first_other - 1)) & 1u;
      break;
    }
    in_word = word >> 31;
  }
  size_t end = stop;
  if (in_word) {
    // A word runs up to where the stretch stopped. It is whole when the
    // unit there always ends a word (the text's terminating unit is a blank),
    // and taken unless it is a keyword; else it may go on, and is the run's
    // to read one by one.
    bool whole = cv.enders.contains(t[stop]);
    int32_t edit = CountView::kKeywordCopied;  // (a word that is no keyword stands as it is)
    const std::pair<Text, int32_t>* keyword = nullptr;
    if (whole && keywords &&
        token_reading::word_class(o, cache, TextView(t + last_word, stop - last_word), &keyword) == TypeClass::k) {
      edit = keyword_edit(cv, cache, keyword);
      whole = edit != CountView::kKeywordStops;
    }
    if (!whole) {
      end = last_word;
      --words;
      left += cv.word_gates;
    } else if (edit >= 0) {
      apply(KeywordEdit{last_word, stop, edit});
    }
  }
  const uint32_t taken = words + separators;
  if (taken == 0) return 0;
  if (words > 0) max_queue = std::max(max_queue, cv.word_queued);
  counts[cv.word_counter] += words;
  const auto& actions = st.schema.tables().actions;
  for (uint8_t k = 0; k < cv.counters; ++k) {
    const int32_t d = actions[static_cast<size_t>(cv.counter_actions[k])].part4[0] - u'0';
    // (read again: two counters may add to one variable)
    CountInSlotTimes(st.conv.vars, slots[k], QuickCounterValue(st.conv.vars, slots[k]), counts[k], d);
  }
  // The last token taken, and where its scan started: after the token
  // before it, or where the stretch started. Every unit before `end` is a
  // blank, a separator or a word's.
  const auto blank = [&](char16_t c) { return cv.sets.blanks.contains(c); };
  size_t q = end - 1;
  while (blank(t[q])) --q;
  if (cv.sets.separators.contains(t[q])) {
    out.last.from = q;
    out.last.length = 1;
  } else {
    size_t from = q;
    while (from > start && !blank(t[from - 1]) && !cv.sets.separators.contains(t[from - 1])) --from;
    out.last.from = from;
    out.last.length = 0;
  }
  out.last.to = q + 1;
  if (cv.replaces) {
    // (every replaced separator taken lies before the last token's end)
    append_units(result, t + copied, out.last.to - copied);
    out.emitted = result.size() - result_before;
  }
  size_t before = out.last.from;
  while (before > start && blank(t[before - 1])) --before;
  out.last_start = before + 1;
  position = out.last.to + 1;
  budget = left;
  return taken;
}

}  // namespace morvane

#pragma GCC visibility pop

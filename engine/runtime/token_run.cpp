// A run of tokens whose statements only emit (see token_run.h). Each token is
// found by the plain scan, typed and recognised exactly as the plain steps
// type and recognise it, and its statement's emits appended from the text;
// the first token that needs anything more ends the run unread.
#include "engine/runtime/token_run.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "engine/model/engine_state.h"
#include "engine/base/limits.h"
#include "engine/runtime/count_stretch.h"
#include "engine/runtime/direct_actions.h"
#include "engine/runtime/nest_view.h"
#include "engine/runtime/queue_processor.h"
#include "engine/runtime/token_reading.h"

namespace morvane {

using token_reading::changes_case;
using token_reading::PlainSpan;

namespace {

enum class Moves { fail, pure, other };

// Whether the nest moves among actions first..last would all succeed, as
// apply_nest_record makes them (a move that fails is the general steps' to
// report); and whether the nest top they lead to depends on the current top
// alone: one move, within the states the top holds, where any slot above the
// old depth is the one the move sets (slots above the depth keep their states).
Moves check_moves(const EngineState& st, const std::vector<ActionRecord>& actions, const std::vector<uint8_t>& kinds,
                  int32_t first, int32_t last) {
  const long long before = st.conv.nest.depth;
  long long depth = before;
  int moves = 0;
  bool sets_top = false;
  for (int32_t n = first; n <= last; ++n) {
    if (static_cast<DirectKind>(kinds[static_cast<size_t>(n)]) != DirectKind::nest) continue;
    const ActionRecord& r = actions[static_cast<size_t>(n)];
    depth = is_absolute_state_op(r.op) ? static_cast<long long>(r.state_shift) : depth + r.state_shift;
    if (depth > kNestCeiling || r.state_index == 0) return Moves::fail;
    if (depth < 1) depth = 1;
    sets_top = r.state_index != kStateAny;
    ++moves;
  }
  // (the conditions and-ed as values, not in turn: whether a move goes up or
  // down changes from token to token, and each test would mispredict)
  const bool pure = (moves == 1) & (before >= 1) & (before <= kMaxNestLength) & (depth <= kMaxNestLength) &
                    ((depth <= before) | ((depth == before + 1) & sets_top));
  return pure ? Moves::pure : Moves::other;
}

// A stretch of counted or copied tokens, out of line so that the token
// loop keeps what it holds in registers (what it changes comes back by
// value); built for AVX2 as the run is.
struct Stretch {
  uint32_t taken = 0;
  size_t position = 0;
  uint32_t budget = 0;
  int32_t max_queue = 0;
  CountedTokens got;
};
template <class Runs>
[[gnu::always_inline]] inline Stretch take_stretch(EngineState& st, RuntimeCache& cache, const CountView& cv,
                                                   const Text& text, size_t position, uint32_t budget, size_t room,
                                                   int32_t max_queue, Text& result, Runs runs) {
  Stretch s;
  s.position = position;
  s.budget = budget;
  s.max_queue = max_queue;
  s.taken = count_stretch(st, cache, cv, text, s.position, s.budget, room, s.max_queue, s.got, result, runs);
  return s;
}
[[gnu::noinline]] Stretch stretch_plain(EngineState& st, RuntimeCache& cache, const CountView& cv, const Text& text,
                                        size_t position, uint32_t budget, size_t room, int32_t max_queue,
                                        Text& result) {
  return take_stretch(st, cache, cv, text, position, budget, room, max_queue, result, AsciiRuns());
}
#if defined(__x86_64__)
[[gnu::noinline, gnu::target("avx2")]] Stretch stretch_avx2(EngineState& st, RuntimeCache& cache, const CountView& cv,
                                                            const Text& text, size_t position, uint32_t budget,
                                                            size_t room, int32_t max_queue, Text& result) {
  return take_stretch(st, cache, cv, text, position, budget, room, max_queue, result, AsciiRunsAvx2());
}
#endif

// The run, with the block function the plain scan uses (see scan_plain_token).
// With kStretches, views whose tokens are only counted or copied take them
// many at once; without, the run is built without that (for the views where
// it starts that cannot, so that their loop is as tight as it can be).
template <class Runs, bool kStretches>
[[gnu::always_inline]] inline size_t run_tokens(EngineState& st, const NestView& first_view, Runs runs) {
  RunControl& rc = st.host.control;
  if (!rc.token_runs || !plain_emits(st)) return 0;
  const EngineOptions& o = st.schema.options();
  // A case mode that changes tokens leaves them to the plain steps.
  if (changes_case(o.tz_word_case) || changes_case(o.tz_id_case) || changes_case(o.tz_keyword_case) ||
      changes_case(o.tz_separator_case))
    return 0;
  RuntimeCache& cache = *st.schema.indexes.cache;  // validated with the view
  // The view of the nest as it stands; a statement that moves the nest looks
  // the next one up.
  const NestView* view = &first_view;
  const auto& plans = cache.statement_plans;
  const auto& kinds = cache.action_kinds;
  const auto& actions = st.schema.tables().actions;
  const Text& text = st.conv.current_text;
  Text& result = st.conv.result;
  uint32_t ticks = st.conv.actions.gate_ticks;
  const int32_t dialogs_before = st.conv.counters.dialog_number;
  int32_t dialogs = dialogs_before;  // one a token taken
  int32_t max_queue = st.conv.counters.max_queue;
  size_t position = static_cast<size_t>(st.conv.position);
  size_t last_start = 0;
  PlainSpan last;
  const token_reading::ScanOptions scan(o);
  // Counters run here when they may run directly: nothing in a run changes that.
  const bool counters = counters_ready(st, cache);
  // A view whose tokens are only counted, or copied as they stand, takes
  // them many at once (see count_stretch.h); what it needs is built on first
  // use (when the run starts, and after each nest move: not per token).
  CountView* counting = nullptr;
  auto look_for_counting = [&]() __attribute__((noinline)) {
    if constexpr (!kStretches) return;
    CountView& cv = view->counting;
    if (!cv.built) build_count_view(st, cache, *view);
    counting = cv.usable && (cv.counters == 0 || counters) ? &cv : nullptr;
  };
  constexpr uint32_t kLongestWait = 512;
  // The emitted units wait here and go to the result together: appending
  // each would make every token a call that forgets what the loop holds.
  constexpr size_t kHeld = 2048;
  // (with room for a short stretch copied whole: see copy_out)
  constexpr size_t kShort = 16;
  char16_t hold[kHeld + kShort];
  size_t held = 0;
  size_t room = result.capacity() - result.size();
  // Tokens emitted as they stand, one right after the other in the text, are
  // one stretch of it [copy_from, copy_to), copied once when something else
  // is emitted after them: text copied through is not copied token by token.
  size_t copy_from = 0, copy_to = 0;
  auto copy_out = [&]() __attribute__((always_inline)) {
    const size_t n = copy_to - copy_from;
    if (n == 0) return;
    if (held + n <= kHeld) {
      // A short stretch is copied as kShort units at once, a move of fixed
      // length instead of a call; the units past it are written over later.
      if (n <= kShort && text.size() - copy_from >= kShort)
        std::memcpy(hold + held, text.data() + copy_from, kShort * sizeof(char16_t));
      else
        std::memcpy(hold + held, text.data() + copy_from, n * sizeof(char16_t));
      held += n;
    } else {
      result.append(hold, held);
      held = 0;
      result.append(text.data() + copy_from, n);
    }
    copy_from = copy_to;
  };
  // Emits `token`, which starts at `from` in the text.
  auto emit_token = [&](size_t from, size_t length) __attribute__((always_inline)) {
    if (copy_to != from) {
      copy_out();
      copy_from = from;
    }
    copy_to = from + length;
  };
  const StatementPlan* const plan_at = plans.data();
  const size_t plan_count = plans.size();
  if (plan_count == 0) return 0;
  // The gate ticks left before the next full step gate, which a run must not
  // reach: the ticks passed are found from them at the end.
  const uint32_t budget_before = kGateStride - ticks % kGateStride;
  uint32_t budget = budget_before;
  // A stop or a suspension from outside is seen when the run starts: nothing
  // in a run sets them, and a run ends before the next full step gate (at
  // most 1024 ticks on), where the general steps look again. A look within the
  // loop would mispredict each time it came round.
  if (rc.text_terminated.load(std::memory_order_relaxed) || rc.suspend.load(std::memory_order_relaxed)) return 0;
  if constexpr (kStretches) look_for_counting();
  for (;;) {
    // (not near the run's end, where the gate ticks left leave no room for
    // a block of tokens)
    if (kStretches && counting && budget > stretch_floor(*counting)) {
      if (counting->wait > 0) {
        --counting->wait;
      } else {
        const size_t from = position - 1;
        if (counting->replaces) {
          // The stretch appends to the result itself, after what is held.
          copy_out();
          result.append(hold, held);
          held = 0;
        }
#if defined(__x86_64__)
        const Stretch got = std::is_same_v<Runs, AsciiRunsAvx2>
                                ? stretch_avx2(st, cache, *counting, text, position, budget, room, max_queue, result)
                                : stretch_plain(st, cache, *counting, text, position, budget, room, max_queue, result);
#else
        const Stretch got = stretch_plain(st, cache, *counting, text, position, budget, room, max_queue, result);
#endif
        if (got.taken > 0) {
          dialogs += static_cast<int32_t>(got.taken);
          position = got.position;
          budget = got.budget;
          max_queue = got.max_queue;
          last_start = got.got.last_start;
          last = got.got.last;
          if (counting->replaces) {
            room -= got.got.emitted;
          } else if (counting->copies) {
            // The tokens stand one right after the other: the text is copied whole.
            room -= got.got.last.to - from;
            emit_token(from, got.got.last.to - from);
          }
        }
        // A stretch that took few tokens was not worth its set-up: the next
        // tokens go one by one before another is tried, twice as many after
        // each such stretch in a row. One that the run's gate ticks ended
        // says nothing of the view: the few tokens left to the run go one
        // by one.
        if (got.taken >= kWorthAStretch) {
          counting->back_off = CountView::kFirstWait;
        } else if (!got.got.ticks_ended) {
          counting->wait = counting->back_off;
          counting->back_off = std::min(counting->back_off * 2, kLongestWait);
        }
        if (got.got.ticks_ended) counting = nullptr;
      }
    }
    PlainSpan span;
    int32_t i = 0;
    const size_t at = position - 1;
    if (const char16_t c = at < text.size() ? text[at] : char16_t{0xFFFF};
        c < 256 && view->stop_low[c] == kStopOneSeparator && view->separator_answers[c] > 0) {
      // A one-character separator stands here, and the view has answered it
      // before: the scan and the answer would find exactly this.
      span.from = at;
      span.length = 1;
      span.to = at + 1;
      i = view->separator_answers[c];
    } else {
      if (!token_reading::scan_plain_token(text, scan, *view, cache, position, span, runs)) break;
      const TextView token(text.data() + span.from, span.to - span.from);
      const TypeClass cls = span.length > 0 ? TypeClass::s : token_reading::word_class(o, cache, token);
      const TypeBucket* bucket = nullptr;
      const ExactEntry* hit = nullptr;
      i = answer_in_view(*view, o, cache, cls, TextView(), token, bucket, hit);
    }
    const TextView token(text.data() + span.from, span.to - span.from);
    // (one comparison for i <= 0 and i >= plan_count)
    if (size_t{static_cast<uint32_t>(i)} - 1 >= plan_count - 1) break;
    const StatementPlan& e = plan_at[i];
    if (e.shape == kShapeNone) break;
    // The gates the plain steps pass for it: the dialog's alone for a
    // statement without actions; else the dialog's, one per action and the
    // queue's last. None of them may reach a full step gate.
    const uint32_t gates = e.gates;
    Moves moves = Moves::fail;
    if (gates >= budget) break;
    if (e.shape == kShapeToken) {
      const size_t more = token.size();
      if (more > room) break;
      room -= more;
      emit_token(span.from, more);
    } else if (e.shape == kShapeCounter) {
      // Nothing is done when the counter must go through the program.
      if (!counters || !count_ready(st, cache, e.first_action)) break;
    } else if (e.shape == kShapeEmits || e.shape == kShapeMoves) {
      if (e.shape == kShapeMoves) {
        moves = check_moves(st, actions, kinds, e.first_action, e.last_action);
        if (moves == Moves::fail) break;
      }
      // All of it must fit the result's room: growing it is the plain steps' part.
      const size_t more = size_t{e.text_units} + size_t{e.token_emits} * token.size();
      if (more > room || more > kHeld) break;
      room -= more;
      for (int32_t n = e.first_action; n <= e.last_action; ++n) {
        const auto kind = static_cast<DirectKind>(kinds[static_cast<size_t>(n)]);
        if (kind == DirectKind::emit_token) {
          emit_token(span.from, token.size());
          continue;
        }
        if (kind != DirectKind::emit_text) continue;
        const TextView emitted = actions[static_cast<size_t>(n)].part1;
        if (emitted.empty()) continue;  // (an empty text)
        copy_out();
        if (held + emitted.size() > kHeld) {
          result.append(hold, held);
          held = 0;
        }
        if (emitted.size() == 1) {
          hold[held++] = emitted[0];
        } else {
          std::memcpy(hold + held, emitted.data(), emitted.size() * sizeof(char16_t));
          held += emitted.size();
        }
      }
    }
    bool last_in_run = false;
    if (e.shape == kShapeMoves) {
      // The moves in their order; the emits between them do not read the nest.
      for (int32_t n = e.first_action; n <= e.last_action; ++n)
        if (static_cast<DirectKind>(kinds[static_cast<size_t>(n)]) == DirectKind::nest)
          apply_nest_record(st, actions[static_cast<size_t>(n)]);
      view = &view_after_move(st, *view, i, moves == Moves::pure);
      if constexpr (kStretches) look_for_counting();
      // Separators that must be evaluated are the general tokenizer's.
      last_in_run = view->has_evaluated_separators;
    }
    max_queue = std::max(max_queue, e.queued);
    budget -= gates;
    ++dialogs;
    last_start = position;
    last = span;
    position = span.to + 1;
    if (last_in_run) break;
  }
  copy_out();
  if (held > 0) result.append(hold, held);
  const auto taken = static_cast<size_t>(dialogs - dialogs_before);
  if (taken == 0) return 0;
  st.conv.actions.gate_ticks = ticks + (budget_before - budget);
  st.conv.counters.dialog_number = dialogs;
  st.conv.counters.max_queue = max_queue;
  st.conv.position = static_cast<int32_t>(position);
  TokenRecord& tok = st.conv.token;
  tok.start = static_cast<int32_t>(last_start);
  tok.token.assign(text, last.from, last.to - last.from);
  if (last.length > 0)
    tok.separator.assign(text, last.from, last.length);
  else
    tok.separator.clear();
  // The last token's class, found again rather than kept for every token.
  token_reading::set_type_of(tok, last.length > 0 ? TypeClass::s : token_reading::word_class(o, cache, tok.token));
  tok.eot_count = 0;
  st.schema.indexes.token_view = nullptr;
  st.schema.indexes.run_tokens += taken;
  return taken;
}

size_t run_tokens_plain(EngineState& st, const NestView& view) { return run_tokens<AsciiRuns, false>(st, view, {}); }
size_t run_stretches_plain(EngineState& st, const NestView& view) { return run_tokens<AsciiRuns, true>(st, view, {}); }

#if defined(__x86_64__)
// The same runs built for AVX2, with a word's first block tested in registers.
[[gnu::target("avx2")]] size_t run_tokens_avx2(EngineState& st, const NestView& view) {
  return run_tokens<AsciiRunsAvx2, false>(st, view, {});
}
[[gnu::target("avx2")]] size_t run_stretches_avx2(EngineState& st, const NestView& view) {
  return run_tokens<AsciiRunsAvx2, true>(st, view, {});
}
#endif

// Whether a run that starts in `view` takes stretches: the view's words can
// be taken so (built when first asked once statements are planned; a run
// takes nothing before).
bool stretches_in(EngineState& st, const NestView& view) {
  const CountView& cv = view.counting;
  if (!cv.built && !st.schema.indexes.cache->statement_plans.empty())
    build_count_view(st, *st.schema.indexes.cache, view);
  return cv.usable;
}

}  // namespace

size_t run_emitting_tokens(EngineState& st, const NestView& view) {
  const bool stretches = stretches_in(st, view);
#if defined(__x86_64__)
  static const bool avx2 = simd_level() == SimdLevel::avx2;
  if (avx2) return stretches ? run_stretches_avx2(st, view) : run_tokens_avx2(st, view);
#endif
  return stretches ? run_stretches_plain(st, view) : run_tokens_plain(st, view);
}

}  // namespace morvane

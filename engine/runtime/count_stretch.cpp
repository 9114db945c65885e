// What a run needs to take a view's counted tokens many at once (see
// count_stretch.h): the view's characters split into the kinds a block scan
// tells apart, and the statements of words and separators with the counters
// they run.
#include "engine/runtime/count_stretch.h"

#include "engine/runtime/direct_actions.h"

namespace morvane {

namespace {

// Whether statement i can be taken in a stretch: its plan known, and its one
// action a counter, or no action that does anything. Sets its gates, queued
// records and counter (added to cv's counters once).
enum class Fit { yes, no, unknown };
Fit fit_statement(const RuntimeCache& cache, CountView& cv, int32_t i, uint16_t& gates, uint8_t& counter,
                  int32_t& queued) {
  if (i <= 0) return Fit::no;
  const auto& plans = cache.statement_plans;
  if (static_cast<size_t>(i) >= plans.size() || plans[static_cast<size_t>(i)].plan == kPlanUnknown) return Fit::unknown;
  const StatementPlan& p = plans[static_cast<size_t>(i)];
  if (p.shape == kShapeNothing) {
    counter = CountView::kNoCounter;
  } else if (p.shape == kShapeCounter) {
    uint8_t k = 0;
    while (k < cv.counters && cv.counter_actions[k] != p.first_action) ++k;
    if (k == cv.counters) {
      if (k == CountView::kMaxCounters) return Fit::no;
      cv.counter_actions[k] = p.first_action;
      ++cv.counters;
    }
    counter = k;
  } else {
    return Fit::no;
  }
  gates = p.gates;
  queued = p.queued;
  return Fit::yes;
}

}  // namespace

void build_count_view(const EngineState& st, const RuntimeCache& cache, const NestView& view) {
  CountView& cv = view.counting;
  cv = CountView{};
  cv.built = CountView::kBuilt;
  // A word is of class "w" only when no keyword and no number is told apart.
  const EngineOptions& o = st.schema.options();
  if (!cache.keywords.empty() || o.recognize_numbers) return;
  int32_t word_statement;
  if (const TypeBucket* b = view.bucket(TypeClass::w, TextView())) {
    if (!b->exact.empty()) return;  // some words have statements of their own
    word_statement = b->first_unlisted;
  } else {
    word_statement = view.first_unbucketed[static_cast<size_t>(TypeClass::w)];
  }
  switch (fit_statement(cache, cv, word_statement, cv.word_gates, cv.word_counter, cv.word_queued)) {
    case Fit::no: return;
    case Fit::unknown: cv.built = CountView::kPartial; return;
    case Fit::yes: break;
  }
  cv.max_gates = cv.word_gates;
  for (char16_t c = 0; c < 128; ++c) {
    switch (view.stop_low[c]) {
      case 0: break;  // a word's
      case kStopNative: cv.sets.blanks.add(c); break;
      case kStopOneSeparator: {
        const int32_t answer = view.separator_answers[c];
        Fit fit = Fit::unknown;
        if (answer != kAnswerUnknown)
          fit =
              fit_statement(cache, cv, answer, cv.separator_gates[c], cv.separator_counter[c], cv.separator_queued[c]);
        if (fit == Fit::yes) {
          cv.sets.separators.add(c);
          cv.max_gates = std::max(cv.max_gates, cv.separator_gates[c]);
        } else {
          if (fit == Fit::unknown) cv.built = CountView::kPartial;
          cv.sets.others.add(c);
        }
        break;
      }
      default: cv.sets.others.add(c); break;
    }
  }
  cv.usable = true;
}

}  // namespace morvane

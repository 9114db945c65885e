// What a run needs to take a view's tokens many at once (see
// count_stretch.h): the view's characters split into the kinds a block scan
// tells apart, and the statements of words and separators with the counters
// they run.
#include "engine/runtime/count_stretch.h"

#include "engine/runtime/direct_actions.h"
#include "engine/runtime/nest_view.h"

namespace morvane {

namespace {

// Statement i's plan, planned now if it was not yet (the plans are as many
// as the statements once a run takes any, so none of them moves); null for no statement.
const StatementPlan* planned(EngineState& st, const RuntimeCache& cache, int32_t i) {
  const auto& plans = cache.statement_plans;
  if (i <= 0 || static_cast<size_t>(i) >= plans.size()) return nullptr;
  if (plans[static_cast<size_t>(i)].plan == kPlanUnknown) plan_for_direct_run(st, i);
  return &plans[static_cast<size_t>(i)];
}

// Whether statement i can be taken in a stretch: in a view that copies, its
// one action emits the token; else its one action is a counter, or no action
// does anything. Sets its gates, queued records and counter (added to cv's
// counters once).
bool fit_statement(EngineState& st, const RuntimeCache& cache, CountView& cv, int32_t i, uint16_t& gates,
                   uint8_t& counter, int32_t& queued) {
  const StatementPlan* planned_as = planned(st, cache, i);
  if (!planned_as) return false;
  const StatementPlan& p = *planned_as;
  if (cv.copies) {
    if (p.shape != kShapeToken) return false;
    counter = CountView::kNoCounter;
  } else if (p.shape == kShapeNothing) {
    counter = CountView::kNoCounter;
  } else if (p.shape == kShapeCounter) {
    uint8_t k = 0;
    while (k < cv.counters && cv.counter_actions[k] != p.first_action) ++k;
    if (k == cv.counters) {
      if (k == CountView::kMaxCounters) return false;
      cv.counter_actions[k] = p.first_action;
      ++cv.counters;
    }
    counter = k;
  } else {
    return false;
  }
  gates = p.gates;
  queued = p.queued;
  return true;
}

// In a view that copies, what the statement planned as `p` emits for
// `token` when it emits only fixed texts and the token itself, or nothing:
// added to the view's replacements (at most 255 units).
bool add_replacement(const EngineState& st, const RuntimeCache& cache, CountView& cv, const StatementPlan& p,
                     TextView token, CountView::Replacement& added) {
  if (!cv.copies || (p.shape != kShapeEmits && p.shape != kShapeNothing)) return false;
  Text emitted;
  if (p.first_action > 0) {
    const auto& actions = st.schema.tables().actions;
    for (int32_t n = p.first_action; n <= p.last_action; ++n) {
      const auto kind = static_cast<DirectKind>(cache.action_kinds[static_cast<size_t>(n)]);
      if (kind == DirectKind::emit_token)
        emitted += token;
      else if (kind == DirectKind::emit_text)
        emitted += actions[static_cast<size_t>(n)].part1;
      if (emitted.size() > 0xFF) return false;
    }
  }
  if (cv.replacements.size() + emitted.size() > 0xFFFF) return false;
  added.from = static_cast<uint16_t>(cv.replacements.size());
  added.length = static_cast<uint8_t>(emitted.size());
  cv.replacements += emitted;
  cv.most_emitted = std::max(cv.most_emitted, static_cast<uint32_t>(emitted.size()));
  return true;
}

// In a view that copies, whether separator c's statement i emits only fixed
// texts and c itself, or nothing: what it emits then stands in for c in what
// a stretch copies.
bool fit_replacement(EngineState& st, const RuntimeCache& cache, CountView& cv, int32_t i, char16_t c) {
  const StatementPlan* p = planned(st, cache, i);
  if (!p || c >= 128 || !add_replacement(st, cache, cv, *p, TextView(&c, 1), cv.separator_texts[c])) return false;
  cv.replaces = cv.replaces_separators = true;
  cv.replaced.add(c);
  cv.separator_gates[c] = p->gates;
  cv.separator_counter[c] = CountView::kNoCounter;
  cv.separator_queued[c] = p->queued;
  return true;
}

// In a view that copies with keywords matched exactly, what each keyword's
// statement emits in its place, when it emits itself, fixed texts or nothing
// and passes the gates and queues the records of the words' statement (a
// keyword is counted as a word where it starts).
void fit_keywords(EngineState& st, RuntimeCache& cache, CountView& cv, const NestView& view) {
  const EngineOptions& o = st.schema.options();
  if (!cv.copies || cache.keywords.empty() || !o.keyword_case_sensitive) return;
  const auto& entries = cache.keywords.entries();
  cv.keyword_edits.assign(entries.size(), CountView::kKeywordStops);
  for (size_t k = 0; k < entries.size(); ++k) {
    const TextView keyword = entries[k].first;
    const TypeBucket* bucket = nullptr;
    const ExactEntry* hit = nullptr;
    const StatementPlan* p =
        planned(st, cache, answer_in_view(view, o, cache, TypeClass::k, TextView(), keyword, bucket, hit));
    if (!p || p->gates != cv.word_gates || p->queued != cv.word_queued) continue;
    if (p->shape == kShapeToken) {
      cv.keyword_edits[k] = CountView::kKeywordCopied;
      continue;
    }
    CountView::Replacement added;
    if (!add_replacement(st, cache, cv, *p, keyword, added)) continue;
    cv.keyword_edits[k] = static_cast<int32_t>(cv.keyword_texts.size());
    cv.keyword_texts.push_back(added);
    cv.replaces = true;
  }
}

}  // namespace

void append_units(Text& to, const char16_t* p, size_t n) { to.append(p, n); }

void build_count_view(EngineState& st, RuntimeCache& cache, const NestView& view) {
  CountView& cv = view.counting;
  cv = CountView{};
  cv.built = true;
  // A word is of class "w" unless it is a keyword (a stretch ends before
  // one) or numbers are told apart.
  const EngineOptions& o = st.schema.options();
  if (o.recognize_numbers) return;
  int32_t word_statement;
  if (const TypeBucket* b = view.bucket(TypeClass::w, TextView())) {
    if (!b->exact.empty()) return;  // some words have statements of their own
    word_statement = b->first_unlisted;
  } else {
    word_statement = view.first_unbucketed[static_cast<size_t>(TypeClass::w)];
  }
  // The words' statement tells whether the view copies or counts.
  const StatementPlan* word_plan = planned(st, cache, word_statement);
  cv.copies = word_plan && word_plan->shape == kShapeToken;
  if (!fit_statement(st, cache, cv, word_statement, cv.word_gates, cv.word_counter, cv.word_queued)) return;
  cv.max_gates = cv.word_gates;
  bool first_separator = true;
  cv.uniform_separators = true;
  for (char16_t c = 0; c < 128; ++c) {
    switch (view.stop_low[c]) {
      case 0: break;  // a word's
      case kStopNative:
        // Skipped blanks would leave gaps in what a copying stretch copies.
        if (cv.copies) {
          cv.sets.others.add(c);
          cv.enders.add(c);
        } else {
          cv.sets.blanks.add(c);
        }
        break;
      case kStopOneSeparator: {
        // The separator's answer, as the scan of the token would find it.
        const TypeBucket* bucket = nullptr;
        const ExactEntry* hit = nullptr;
        const char16_t token[1] = {c};
        const int32_t answer =
            answer_in_view(view, o, cache, TypeClass::s, TextView(), TextView(token, 1), bucket, hit);
        if (!fit_statement(st, cache, cv, answer, cv.separator_gates[c], cv.separator_counter[c],
                           cv.separator_queued[c]) &&
            !fit_replacement(st, cache, cv, answer, c)) {
          cv.sets.others.add(c);
          cv.enders.add(c);
          break;
        }
        cv.sets.separators.add(c);
        cv.max_gates = std::max(cv.max_gates, cv.separator_gates[c]);
        if (first_separator) {
          cv.any_gates = cv.separator_gates[c];
          cv.any_counter = cv.separator_counter[c];
          cv.any_queued = cv.separator_queued[c];
          first_separator = false;
        } else if (cv.any_gates != cv.separator_gates[c] || cv.any_counter != cv.separator_counter[c] ||
                   cv.any_queued != cv.separator_queued[c]) {
          cv.uniform_separators = false;
        }
        break;
      }
      default: {
        // A quote that starts a string ends a word, and so does a character
        // where some separator of one character always stands; a longer
        // separator alone may not stand there, and the word goes on.
        cv.sets.others.add(c);
        bool ends = o.recognize_strings && c == u'"';
        if (const auto* cands = view.first_candidates(o.separator_case_sensitive ? c : fold_unit(cache, c)))
          for (const int32_t idx : *cands)
            if (view.separators[static_cast<size_t>(idx)].text.size() == 1) ends = true;
        if (ends) cv.enders.add(c);
        break;
      }
    }
  }
  fit_keywords(st, cache, cv, view);
  cv.usable = true;
}

}  // namespace morvane

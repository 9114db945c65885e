// The dialog's plain steps (see plain_steps.h). Each step does what the
// general step does, FindToken then dialog_instruction, for the tokens and
// statements that need nothing else; the conditions are checked before every
// token. Tested against the queue and the general steps in
// direct_actions_test.cpp.
#include "engine/runtime/plain_steps.h"

#include <algorithm>

#include "engine/model/engine_state.h"
#include "engine/runtime/direct_actions.h"
#include "engine/runtime/nest_view.h"
#include "engine/runtime/queue_processor.h"
#include "engine/runtime/token_run.h"
#include "engine/runtime/token_reading.h"
#include "engine/runtime/tokenizer.h"

namespace morvane {

namespace {

// The dialog may take the plain path for the next token.
inline bool plain_possible(const EngineState& st) {
  const GlobalQueue& q = st.conv.queue;
  return plain_token_possible(st) && q.count == 0 && q.mode.empty() &&
         !st.host.control.suspend.load(std::memory_order_relaxed);
}

}  // namespace

DialogStep plain_steps(EngineState& st) {
  const NestView* view = nullptr;
  // Whether a run of emitting tokens is worth trying: not again right after
  // one that took nothing, until a token's statement only emitted.
  bool try_run = true;
  for (;;) {
    if (!plain_possible(st)) return DialogStep::next_token;
    if (!view) {
      view = &nest_view(st);
      if (view->has_evaluated_separators) return DialogStep::next_token;
    }
    if (try_run) {
      try_run = false;
      if (run_emitting_tokens(st, *view) > 0) {
        view = nullptr;  // a run may have moved the nest
        continue;
      }
    }
    switch (read_plain_token_in(st, *view)) {
      case PlainRead::none: return DialogStep::next_token;
      case PlainRead::failed: {
        // Reported as the tokenizer reports; the instruction follows as usual.
        const DialogStep step = dialog_instruction(st);
        if (step != DialogStep::next_token) return step;
        view = nullptr;
        continue;
      }
      case PlainRead::read: break;
    }
    const TypeBucket* bucket = nullptr;
    const ExactEntry* hit = nullptr;
    int32_t i = 0;
    try {
      i = view_answer(st, *view, classify_type(st.conv.token.type), bucket, hit);
    } catch (...) {
      i = 0;  // the general instruction answers again, and reports as it does
    }
    if (i <= 0 || !runs_directly(st, i)) {
      // Recognition that evaluates, an unrecognised token, or actions that go
      // through the queue: the general instruction (the view is still valid).
      st.schema.indexes.token_view = view;
      const DialogStep step = dialog_instruction(st);
      if (step != DialogStep::next_token) return step;
      view = nullptr;
      continue;
    }
    st.schema.indexes.token_view = nullptr;
    // What proc_Instruction counts for a statement whose records are queued.
    ++st.conv.counters.dialog_number;
    const StatementPlan& e = st.schema.indexes.cache->statement_plans[static_cast<size_t>(i)];
    if (e.first_action != 0)
      st.conv.counters.max_queue = std::max(st.conv.counters.max_queue, e.last_action - e.first_action + 1);
    const uint32_t turns = st.host.control.host_turns;
    bool kept = false;
    if (!run_statement_directly(st, i, &kept)) return DialogStep::ended;
    try_run = e.shape != kShapeNone;
    // The view stays valid when the actions changed nothing it reads and the
    // host did not run.
    if (!kept || st.host.control.host_turns != turns || st.conv.queue.count != 0) view = nullptr;
  }
}

}  // namespace morvane

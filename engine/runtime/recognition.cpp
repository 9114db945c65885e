// Event recognition and proc_Instruction.
// Recognition takes the first statement in schema order whose nest matches the
// current nest and whose pattern matches the token, and pushes its actions
// last-first so that the first action runs first. The candidates come from the
// nest view of runtime_cache.h: statements indexed by pattern type and folded
// pattern text, merged in statement order with the statements whose pattern
// is empty, evaluated when used, of type "a" or a list. Tested in
// recognition_test.cpp against a reference that scans every statement.
#include "engine/runtime/recognition.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "engine/base/errors.h"
#include "engine/model/output.h"
#include "engine/model/engine_state.h"
#include "engine/program/lists.h"
#include "engine/diagnostics/diagnostic_sink.h"
#include "engine/runtime/direct_actions.h"
#include "engine/runtime/nest_view.h"
#include "engine/runtime/queue_processor.h"
#include "engine/runtime/runtime_cache.h"
#include "engine/runtime/runtime_calls.h"

namespace morvane {

using namespace std::literals;

// ---------------------------------------------------------------------------
// Recognition.

namespace {

bool folds_for_type(const EngineOptions& o, const Text& type) {
  return (type == u"s"sv && !o.separator_case_sensitive) || (type == u"k"sv && !o.keyword_case_sensitive) ||
         (type == u"w"sv && !o.word_case_sensitive);
}

// Is the token a member of the list held by the variable `name`?
bool list_member(EngineState& st, const Text& name) {
  return VariableListHas(st, name, st.conv.token.token, !st.schema.options().word_case_sensitive);
}

// Does an evaluated pattern match the token of the same type?
bool evaluated_pattern_matches(EngineState& st, const EventStatement& e) {
  Text pattern = runtime_calls::evaluate_operand(st, e.pattern_text);
  if (pattern.empty()) return true;
  if (folds_for_type(st.schema.options(), st.conv.token.type)) return lower(pattern) == lower(st.conv.token.token);
  return pattern == st.conv.token.token;
}

void not_recognized(EngineState& st) {
  const Text& type = st.conv.token.type;
  const bool debug = st.host.control.debug;
  if (type == u"bof"sv) {
    if (debug) print_block(st, u"Beginning-Of-Folder was not recongized");
  } else if (type == u"eof"sv) {
    if (debug) print_block(st, u"End-Of-Folder was not recongized");
  } else if (type == u"bot"sv) {
    if (debug) print_block(st, u"Beginning-Of-Text was not recongized");
  } else if (type == u"bop"sv) {
    if (debug) print_block(st, u"Beginning-Of-Project was not recongized.");
  } else if (type == u"eop"sv) {
    if (debug) print_block(st, u"End-Of-Project event was not recongized.");
    st.host.control.text_terminated = true;
  } else if (type == u"eot"sv) {
    if (debug) print_block(st, u"End-Of-Text event was not recognized in Dialog.");
  } else if (type == u"exc"sv) {
    print_block(st, st.conv.token.token);
    st.host.control.text_terminated = true;
    send_exc_report(st);
  } else {
    report_caught_error(st, kExcError, u"UNRECOGNIZED EVENT", Text(), u"proc_Instruction");
  }
}

// Pushes the actions of statement i, last first.
void queue_actions(EngineState& st, int32_t i) {
  const EventStatement& e = st.schema.tables().events[i];
  if (e.first_action == 0) return;
  const bool debug = st.host.control.debug;
  for (int32_t n = e.last_action; n >= e.first_action; --n) {
    if (n < 1 || static_cast<size_t>(n) >= st.schema.tables().actions.size())
      raise_error(kErrSubscript, u"Subscript out of range");
    const ActionRecord& src = st.schema.tables().actions[n];
    ActionRecord& r = next_slot(st, false, u"No space in global queue.");
    copy_record(r, src);
    if (r.op == st.schema.alphabet().event_mark) {
      if (r.qual1 == u"V"sv) {
        r.part1 = runtime_calls::evaluate_operand(st, r.part1);
        r.qual1 = u"P";
      } else if (r.qual1 == u"p"sv && r.part1.empty()) {
        r.part1 = st.conv.token.token;
      }
      if (r.part2 == u"d"sv) set_event(st, r, st.conv.token.token, st.conv.token.type);
      if (src.part2 == u"exc"sv) {
        Text description = std::move(r.part1);
        r = ActionRecord{};
        --st.conv.queue.count;
        st.conv.counters.max_queue = std::max(st.conv.counters.max_queue, st.conv.queue.count);
        report_caught_error(st, kExcError, description, Text(), u"proc_Instruction");
        continue;
      }
    }
    st.conv.counters.max_queue = std::max(st.conv.counters.max_queue, st.conv.queue.count);
    if (debug) {
      Text head = u"  TO QUEUE: ";
      if (st.host.control.ddebug) head += u"(" + num(st.conv.queue.count) + u")";
      trace(st, head);
      trace_record(st, st.conv.queue.slots[st.conv.queue.count]);
    }
  }
}

// Recognises the token. Returns the statement when its actions are to run
// without the queue (`direct` allowed and nothing can tell the difference);
// otherwise queues them and returns 0.
int32_t instruction_body(EngineState& st, bool direct, const NestView* view) {
  ++st.conv.counters.dialog_number;
  const bool debug = st.host.control.debug;
  if (debug) {
    trace(st, u"TOKEN:" + token_form(st.conv.token.token));
    trace(st, u"TYPE :" + st.conv.token.type);
  }
  const int32_t i = view ? recognize_in_view(st, *view) : recognize_statement(st);
  if (i == 0) {
    not_recognized(st);
    return 0;
  }
  if (debug) {
    if (st.schema.tables().events[i].pattern_type == u"a"sv)
      trace(st, u"r e c o g n i z e d   a s  ANY event as #" + num(i));
    else
      trace(st, u"r e c o g n i z e d   a s  #" + num(i));
  }
  if (direct && !debug && runs_directly(st, i)) {
    // As if its records had been pushed on the empty queue.
    const EventStatement& e = st.schema.tables().events[i];
    if (e.first_action != 0)
      st.conv.counters.max_queue = std::max(st.conv.counters.max_queue, e.last_action - e.first_action + 1);
    return i;
  }
  queue_actions(st, i);
  return 0;
}

}  // namespace

int32_t recognize_statement(EngineState& st) { return recognize_in_view(st, nest_view(st)); }

int32_t recognize_in_view(EngineState& st, const NestView& v) {
  const TypeClass cls = classify_type(st.conv.token.type);
  const bool is_exc = cls == TypeClass::exc;
  const bool is_word = cls == TypeClass::w || cls == TypeClass::id;
  const TypeBucket* bucket = nullptr;
  const ExactEntry* hit = nullptr;
  // Most tokens are answered by the view without a merge.
  const int32_t first = view_answer(st, v, cls, bucket, hit);
  if (first != kMergeNeeded) return first;
  const Candidates* lists[4];
  size_t at[4] = {0, 0, 0, 0};
  int n = 0;
  if (bucket) {
    if (hit) lists[n++] = &hit->list;
    if (!bucket->open.empty()) lists[n++] = &bucket->open;
  }
  if (!is_exc && !v.any_statements.empty()) lists[n++] = &v.any_statements;
  if (is_word && !v.list_statements.empty()) lists[n++] = &v.list_statements;

  // Merge the lists in statement order; the first candidate that passes wins.
  for (;;) {
    int best = -1;
    for (int k = 0; k < n; ++k)
      if (at[k] < lists[k]->size() && (best < 0 || (*lists[k])[at[k]].statement < (*lists[best])[at[best]].statement))
        best = k;
    if (best < 0) return 0;
    const Candidate& c = (*lists[best])[at[best]++];
    switch (c.kind) {
      case Candidate::match: return c.statement;
      case Candidate::evaluated:
        if (evaluated_pattern_matches(st, st.schema.tables().events[c.statement])) return c.statement;
        break;
      case Candidate::list:
        if (list_member(st, st.schema.tables().events[c.statement].pattern_text)) return c.statement;
        break;
    }
  }
}

void proc_Instruction(EngineState& st) {
  if (st.host.control.text_terminated) return;
  try {
    instruction_body(st, false, nullptr);
  } catch (...) {
    runtime_calls::caught_error_report(st, st.conv.step_text, u"proc_Instruction");
  }
}

DialogStep dialog_instruction(EngineState& st) {
  int32_t direct = 0;
  // The view the tokenizer just validated, when it did: nothing ran since.
  const NestView* view = std::exchange(st.schema.indexes.token_view, nullptr);
  if (!st.host.control.text_terminated) {
    const GlobalQueue& q = st.conv.queue;
    const bool may_run_directly =
        q.count == 0 && q.mode.empty() && !st.host.control.suspend.load(std::memory_order_relaxed);
    try {
      direct = instruction_body(st, may_run_directly, view);
    } catch (...) {
      direct = 0;
      runtime_calls::caught_error_report(st, st.conv.step_text, u"proc_Instruction");
    }
  }
  if (direct == 0) return pass_gate(st) ? DialogStep::run_queue : DialogStep::ended;
  return run_statement_directly(st, direct) ? DialogStep::next_token : DialogStep::ended;
}

}  // namespace morvane

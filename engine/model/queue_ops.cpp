// The global queue's operations: events pushed on top or put under
// everything, records pushed, the queue emptied. Tested through
// recognition_test.cpp and queue_processor_test.cpp.
#include "engine/model/queue_ops.h"

#include <algorithm>
#include <utility>

#include "engine/base/errors.h"
#include "engine/base/limits.h"
#include "engine/model/engine_state.h"

namespace morvane {

ActionRecord event_record(const EngineState& st, const Text& text, const Text& type) {
  ActionRecord r;
  set_event(st, r, text, type);
  return r;
}

void append_event(EngineState& st, const Text& text, const Text& type) {
  // Built aside first: `text` may live in the queue itself.
  ActionRecord r = event_record(st, text, type);
  next_slot(st, true, u"no space in global-queue") = std::move(r);
}

void insert_event_at_bottom(EngineState& st, const Text& text, const Text& type) {
  ActionRecord r = event_record(st, text, type);
  GlobalQueue& q = st.conv.queue;
  next_slot(st, false, u"no space in global-queue");
  std::move_backward(q.slots.begin() + 1, q.slots.begin() + q.count, q.slots.begin() + q.count + 1);
  q.slots[1] = std::move(r);
}

void clear_queue(EngineState& st) {
  GlobalQueue& q = st.conv.queue;
  const size_t top = std::min(q.slots.size(), static_cast<size_t>(std::max(q.count, 0)) + 1);
  for (size_t i = 0; i < top; ++i) q.slots[i] = ActionRecord{};
  q.count = 0;
  q.mode.clear();
}

void reset_queue(EngineState& st) {
  st.conv.queue.mode.clear();
  st.conv.actions.reset();
  clear_queue(st);
}

void push_record(EngineState& st, const ActionRecord& record) {
  ActionRecord r = record;
  next_slot(st, false, u"No space in global queue.") = std::move(r);
}

}  // namespace morvane

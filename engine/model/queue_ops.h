// Internal header of the morvane engine.
// The global queue's operations (the queue itself is data of the engine
// state: engine/model/global_queue.h).
#pragma once

#include "engine/base/errors.h"
#include "engine/base/limits.h"
#include "engine/base/text.h"
#include "engine/model/engine_state.h"
#include "engine/model/tables.h"

namespace morvane {

/// The new top slot; a full queue raises `message` (a text error when
/// `text_error`) and leaves the queue as it was.
inline ActionRecord& next_slot(EngineState& st, bool text_error, const char16_t* message) {
  GlobalQueue& q = st.conv.queue;
  if (q.count + 1 > kMaxQueue) {
    if (text_error) raise_text_error(message);
    raise_engine_error(message);
  }
  ++q.count;
  if (q.slots.size() <= static_cast<size_t>(q.count)) q.slots.resize(static_cast<size_t>(q.count) + 1);
  return q.slots[q.count];
}

/// Fills `r` in place as event_record builds it.
inline void set_event(const EngineState& st, ActionRecord& r, const Text& text, const Text& type) {
  r.op = st.schema.alphabet().event_mark;
  r.part1 = text;
  r.part2 = type;
  r.part3.clear();
  r.part4.clear();
  r.state_index = 0;
  r.state_shift = 0;
  r.qual1 = u"p";
  r.qual4 = u"p";
}

/// Pushes the event record (text, type) on top of the queue. A full queue
/// raises the text error "no space in global-queue".
void append_event(EngineState& st, const Text& text, const Text& type);

/// Puts the event record (text, type) in slot 1, under everything queued. A
/// full queue raises the engine error "no space in global-queue".
void insert_event_at_bottom(EngineState& st, const Text& text, const Text& type);

/// Empties the queue and its mode.
void clear_queue(EngineState& st);

/// Empties the mode, closes the open streams, empties the pending prefix, then clear_queue.
void reset_queue(EngineState& st);

/// Pushes a copy of `record` on top of the queue. A full queue raises the
/// engine error "No space in global queue.".
void push_record(EngineState& st, const ActionRecord& record);

/// The event record (op = SALPH_Event, part1 = text, part2 = type, qualifiers "p").
ActionRecord event_record(const EngineState& st, const Text& text, const Text& type);

}  // namespace morvane

// Internal header of the morvane engine.
// The compiled schema: state table, event-statement table and action table.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/base/limits.h"
#include "engine/base/text.h"

namespace morvane {

struct EngineState;

/// One action record: the element of the action table and of the global queue.
struct ActionRecord {
  Text op;  ///< one character: event, late event, action, state escape, or "A"
  Text part1;
  Text part2;
  Text part3;
  Text part4;
  int32_t state_index = 0;  ///< state operations: index of part1 after state indexing
  int32_t state_shift = 0;  ///< "=": relative nest move; "A": absolute level
  Text qual1 = u"p";        ///< "p" bare, "P" final quoted text, "V" quoted text to evaluate
  Text qual4 = u"p";
};

/// One event statement.
struct EventStatement {
  int32_t nest_length = 0;
  std::array<int32_t, kMaxNestLength + 1> nest{};  ///< positions 1..nest_length
  Text pattern_text;
  Text pattern_type;
  Text scope;
  bool value_flag = true;  ///< false: pattern_text is evaluated before comparing
  int32_t first_action = 0;
  int32_t last_action = 0;
};

/// The three tables. Slot 0 of each is never used.
/// Fill them only through the operations of schema_tables.h, which keep the
/// name index in step with the state table.
struct SchemaTables {
  std::vector<Text> state_names;  ///< slots 0..state_count
  int32_t state_count = 0;
  std::vector<EventStatement> events;  ///< slots 0..event_count
  int32_t event_count = 0;
  std::vector<ActionRecord> actions;  ///< slots 0..size()-1

  /// Name -> lowest slot holding it, for slots 1..indexed_states.
  std::unordered_map<Text, int32_t> state_slot_by_name;
  int32_t indexed_states = 0;  ///< slots covered by state_slot_by_name
};

}  // namespace morvane

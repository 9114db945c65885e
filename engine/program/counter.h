// Internal header of the morvane engine.
// The counter of a schema, "+name.d" with one written digit d, added in place
// when the caller already knows the variable's slot: the slot of a plain name
// never changes once the variable exists. Does what proc_Program does for the
// same statement, without looking the name up.
#pragma once

#include <cstdint>

#include "engine/model/engine_state.h"
#include "engine/program/variables.h"

// Internal to the library: calls from inside it bind directly, never through the PLT.
#pragma GCC visibility push(hidden)

namespace morvane {

/// Adds digit `d` where it carries into the digits before it (out of line: one
/// call in ten for a counter of ones).
void CountWithCarry(VariableStore& vs, size_t k, int32_t d);

/// "+" of digit `d` (0 to 9) to the user variable at `slot`, in place, when the
/// quick paths are on, program tracing is off and the value is known to be a
/// whole number of one to nine digits written the way a number is written
/// back. False, with nothing done, otherwise: the caller runs the statement
/// through proc_Program.
[[gnu::always_inline]] inline bool CountInSlotQuick(VariableStore& vs, int32_t slot, int32_t d);
[[gnu::always_inline]] inline bool CountInSlot(EngineState& st, int32_t slot, int32_t d) {
  VariableStore& vs = st.conv.vars;
  if (!vs.quick_paths || st.host.control.pdebug) return false;
  return CountInSlotQuick(vs, slot, d);
}

/// CountInSlot once the quick paths are known to be on and program tracing off.
[[gnu::always_inline]] inline bool CountInSlotQuick(VariableStore& vs, int32_t slot, int32_t d) {
  if (slot <= kPredefinedVariables || static_cast<size_t>(slot) >= vs.values.size()) return false;
  const size_t k = static_cast<size_t>(slot);
  uint64_t& writes = vs.write_counts[k];
  Text& target = vs.values[k];
  const size_t n = target.size();
  if (vs.number_versions[k] != writes || n - 1 > 8) return false;  // 1 to 9 digits
  char16_t& last = target[n - 1];
  if (last + d > u'9') {
    CountWithCarry(vs, k, d);
    return true;
  }
  last = static_cast<char16_t>(last + d);
  vs.number_versions[k] = ++writes;
  return true;
}

/// The whole number at `slot` when CountInSlotQuick may add to it there (a
/// user variable known to be a number of one to nine digits); -1 otherwise.
[[gnu::always_inline]] inline int64_t QuickCounterValue(const VariableStore& vs, int32_t slot) {
  if (slot <= kPredefinedVariables || static_cast<size_t>(slot) >= vs.values.size()) return -1;
  const size_t k = static_cast<size_t>(slot);
  const Text& t = vs.values[k];
  if (vs.number_versions[k] != vs.write_counts[k] || t.size() - 1 > 8) return -1;
  int64_t value = 0;
  for (const char16_t c : t) value = value * 10 + (c - u'0');
  return value;
}

/// `times` counts of digit `d` at once to the number `value` at `slot` (its
/// QuickCounterValue), where value + (times - 1) * d stays below 10^9, so
/// that each of them one by one would have been added in place: leaves what
/// that many CountInSlotQuick calls leave, writes counted.
void CountInSlotTimes(VariableStore& vs, int32_t slot, int64_t value, uint32_t times, int32_t d);

/// The slot of the plain name `name` when it is a user variable that exists and
/// the name cache knows it; 0 otherwise.
inline int32_t CounterSlot(EngineState& st, TextView name) {
  const int32_t slot = CachedVariableIndex(st.conv.vars, st.schema.alphabet().variable_mark, name);
  return slot > kPredefinedVariables ? slot : 0;
}

}  // namespace morvane

#pragma GCC visibility pop

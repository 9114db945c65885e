// The quick paths of the program interpreter (quick_statements.h). Tested in
// program_test.cpp, which runs random statements with the quick paths on and
// off and compares every variable and the queue mode.
#include "engine/program/quick_statements.h"

#include <limits>

#include "engine/model/engine_state.h"
#include "engine/program/counter.h"
#include "engine/program/number_texts.h"
#include "engine/program/variables.h"

namespace morvane {

namespace {

// Adds the digit `d` to a text of one to nine digits written the way a number
// is written back, in place. The sum stays below 2^31, so no overflow check is
// needed, and the text stays written that way.
void add_digit_in_place(Text& text, int32_t d) {
  char16_t* units = text.data();
  int32_t carry = d;
  for (size_t i = text.size(); i-- > 0;) {
    int32_t v = (units[i] - u'0') + carry;
    carry = v >= 10 ? 1 : 0;
    units[i] = static_cast<char16_t>(u'0' + v - 10 * carry);
    if (carry == 0) return;
  }
  text.insert(text.begin(), u'1');
}

// Slot of a plain name (kNameAbsent for one that does not exist, 0 for a name
// that is not plain); the name cache answers the names seen before when it is
// `current` (NameCacheCurrent).
[[gnu::always_inline]] inline int32_t plain_index(EngineState& st, TextView name, bool current) {
  if (current)
    if (int32_t slot = NameCacheSlot(st.conv.vars, name)) return slot;
  return PlainVariableIndexOrAbsent(st, name);
}

// The second operand of a quick statement as the stored text it reads: the
// operand itself when it is a literal, else the stored text of the plain
// variable it names (`held`, empty on entry, receives the value of one that
// has none, and stands for one that does not exist); nullptr when the general
// path has to read it.
const Text* quick_operand(EngineState& st, const Text& operand2, bool named, bool current, Text& held) {
  if (!named || written_as_number(operand2)) return &operand2;
  int32_t slot = operand2.empty() ? kVarToken : plain_index(st, operand2, current);
  if (slot == 0) return nullptr;
  if (slot == kNameAbsent) return &held;  // reads as the empty text
  if (slot > kPredefinedVariables) return &st.conv.vars.values[static_cast<size_t>(slot)];
  if (const Text* stored = StoredVariableText(st, slot)) return stored;
  held = GetVariableByIndex(st, slot);
  return &held;
}

// "=" and "&" on a plain variable that exists and is written by a plain store,
// with a literal or a plain name as second operand: the value is copied or
// appended straight from where it is stored.
bool quick_text_statement(EngineState& st, char16_t op, const Text& operation, const Text& operand2, bool named,
                          bool current) {
  const int32_t target = plain_index(st, TextView(operation).substr(1), current);
  if (target <= 0) return false;  // the general path creates a variable that does not exist
  Text held;
  const Text* value = quick_operand(st, operand2, named, current, held);
  if (!value) return false;
  Text* stored;
  if (target > kPredefinedVariables) {
    auto& vs = st.conv.vars;
    ++vs.write_counts[static_cast<size_t>(target)];
    stored = &vs.values[static_cast<size_t>(target)];
  } else if (!(stored = VariableTextSlot(st, target))) {
    return false;
  }
  if (op == u'=')
    *stored = *value;
  else
    *stored += *value;
  return true;
}

// "+", "-", "*", ">" and "<" on a user variable holding a short whole number, with
// a short whole number (written, or held by a plain variable) as second operand:
// the counters and comparisons of a schema, done without preparing texts.
bool quick_numeric_statement(EngineState& st, char16_t op, const Text& operation, const Text& operand2, bool named,
                             bool current) {
  int32_t o = 0;
  if (named && operand2.size() == 1 && is_digit(operand2[0])) {
    o = operand2[0] - u'0';
  } else {
    Text held;
    const Text* value = quick_operand(st, operand2, named, current, held);
    if (!value || !short_integer(*value, o)) return false;
  }
  const int32_t slot = plain_index(st, TextView(operation).substr(1), current);
  if (slot == kNameAbsent && (op == u'>' || op == u'<')) {  // a test creates nothing; empty reads as 0
    set_mode(st, op == u'>' ? 0 > o : 0 < o);
    return true;
  }
  if (slot <= kPredefinedVariables) return false;
  auto& vs = st.conv.vars;
  const size_t k = static_cast<size_t>(slot);
  Text& target = vs.values[k];
  uint64_t& writes = vs.write_counts[k];
  if (op == u'+' && o >= 0 && o <= 9 && target.size() <= 9 &&
      (vs.number_versions[k] == writes || plain_digits(target))) {
    add_digit_in_place(target, o);
    vs.number_versions[k] = ++writes;
    return true;
  }
  int32_t t = 0;
  if (!short_integer(target, t)) return false;
  int64_t result;
  switch (op) {
    case u'>': set_mode(st, t > o); return true;
    case u'<': set_mode(st, t < o); return true;
    case u'+': result = int64_t{t} + o; break;
    case u'-': result = int64_t{t} - o; break;
    default: result = int64_t{t} * o; break;
  }
  if (result < std::numeric_limits<int32_t>::min() || result > std::numeric_limits<int32_t>::max())
    return false;  // the general path reports the overflow
  store_number(target, result);
  ++writes;
  if (result >= 0) vs.number_versions[k] = writes;
  return true;
}

}  // namespace

bool quick_statement(EngineState& st, const Text& operation, const Text& operand2, const Text& kind) {
  const char16_t op = operation[0];
  bool text = false;
  switch (op) {
    case u'+':
    case u'-':
    case u'*':
    case u'>':
    case u'<': break;
    case u'=':
    case u'&': text = true; break;
    default: return false;
  }
  if (!st.conv.vars.quick_paths || st.host.control.pdebug || operation.size() < 2) return false;
  const bool named = kind.size() == 1 && kind[0] == u'p';
  const bool current = NameCacheCurrent(st.conv.vars, st.schema.alphabet().variable_mark);
  return text ? quick_text_statement(st, op, operation, operand2, named, current)
              : quick_numeric_statement(st, op, operation, operand2, named, current);
}

void CountInSlotTimes(VariableStore& vs, int32_t slot, int64_t value, uint32_t times, int32_t d) {
  if (times == 0) return;
  const size_t k = static_cast<size_t>(slot);
  store_number(vs.values[k], value + int64_t{times} * d);
  vs.write_counts[k] += times;
  vs.number_versions[k] = vs.write_counts[k];
}

void CountWithCarry(VariableStore& vs, size_t k, int32_t d) {
  add_digit_in_place(vs.values[k], d);
  vs.number_versions[k] = ++vs.write_counts[k];
}

}  // namespace morvane

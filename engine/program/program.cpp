// The program interpreter: one statement is an operator character, a target
// variable and a second operand. Operands are prepared by the operator's group
// (text, packing, numeric) before the operator acts; tests leave their result
// in the queue mode. Appends and list additions work on the stored value in
// place, so building a long text statement by statement stays linear, and the
// lines of a list are kept in a hash set while only list statements write it.
// The statements a schema runs per token take the quick paths of
// quick_statements.cpp first.
// Tested in program_test.cpp.
#include "engine/program/program.h"

#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <limits>
#include <unordered_set>

#include "engine/base/errors.h"
#include "engine/model/output.h"
#include "engine/model/engine_state.h"
#include "engine/program/counter.h"
#include "engine/program/lists.h"
#include "engine/program/number_texts.h"
#include "engine/program/operands.h"
#include "engine/program/quick_statements.h"
#include "engine/program/variables.h"

namespace morvane {

namespace {

enum class Group { text, packing, numeric };

// The operator's group; false when `op` is no operator.
bool operator_group(char16_t op, Group& group) {
  switch (op) {
    case u'=':
    case u'?':
    case u'&':
    case u'{':
    case u'}':
    case u'#':
    case u'@':
    case u'[':
    case u']':
    case u'~': group = Group::text; return true;
    case u'1':
    case u'2':
    case u'4':
    case u'6':
    case u'8': group = Group::packing; return true;
    case u'+':
    case u'-':
    case u'*':
    case u'^':
    case u'\\':
    case u'!':
    case u'/':
    case u'|':
    case u'%':
    case u':':
    case u'>':
    case u'<': group = Group::numeric; return true;
    default: return false;
  }
}

// An operand message that reaches the caller as it is (not wrapped as a failure of the statement).
class OperandError : public EngineError {
 public:
  using EngineError::EngineError;
};

// One statement with its prepared values.
struct Statement {
  char16_t op;
  Group group;
  const Text& operation;
  const Text& operand2;
  const Text& kind;
  Text target;  // the target name; empty means token
  Text oval;
  double onum = 0;   // "/" only
  int32_t oint = 0;  // every other numeric or packing operator
  Text tval;
  double tnum = 0;
  int32_t tint = 0;
};

// A short whole number (a sign and up to nine digits) read without the general
// number reader; it gives the same value the general reader would.
bool short_whole_number(const Text& text, double& value) {
  int32_t v = 0;
  if (text.empty() || !short_integer(text, v)) return false;
  value = v;
  return true;
}

// Empty text is 0; false when the text is no number.
bool number_value(const Text& text, double& value) {
  if (text.empty()) {
    value = 0;
    return true;
  }
  return short_whole_number(text, value) || reads_as_number(text, value);
}

[[noreturn]] void raise_operand2_error(const Statement& s) {
  Text m = u" In operation: \"" + s.operation + u"\"," + CRLF;
  m += u" Operand 2: " + s.operand2 + CRLF;
  m += u" has value: " + s.oval + CRLF;
  m += u" which is not a long or double number." + CRLF;
  m += s.kind == u"p" ? u"Operand 2 is a variable or numeric constant." : u"Operand 2 came from the (unescaped)string.";
  m += CRLF;
  throw OperandError(kTextError, m);
}

[[noreturn]] void raise_operand1_error(const Statement& s) {
  Text m = u" In operation: " + s.operation + u"," + CRLF;
  m += u" Operand 1: " + s.target + CRLF;
  m += u" has value: " + s.tval + CRLF;
  m += u" which is not a long or double number.";
  throw OperandError(kTextError, m);
}

[[noreturn]] void raise_overflow() { raise_error(kErrOverflow, u"Overflow"); }
[[noreturn]] void raise_division_by_zero() { raise_error(kErrDivisionByZero, u"Division by zero"); }
[[noreturn]] void raise_invalid_argument() { raise_error(kErrInvalidCall, u"Invalid procedure call or argument"); }

void prepare_operand2(EngineState& st, Statement& s) {
  if (s.kind == u"p") {
    if (s.operand2.empty())
      s.oval = GetVariable(st, u"token");
    else if (written_as_number(s.operand2))
      s.oval = s.operand2;
    else
      s.oval = GetVariable(st, s.operand2);
  } else {
    s.oval = s.operand2;
  }
  if (s.group == Group::text) return;
  double d = 0;
  if (!number_value(s.oval, d)) raise_operand2_error(s);
  if (s.op == u'/')
    s.onum = d;
  else
    s.oint = to_whole_number(d);
}

void prepare_target(EngineState& st, Statement& s) {
  s.tval = GetVariable(st, s.target);
  if (s.group != Group::numeric) return;
  double d = 0;
  if (!number_value(s.tval, d)) raise_operand1_error(s);
  if (s.op == u'/')
    s.tnum = d;
  else
    s.tint = to_whole_number(d);
}

// The stored text of the target when writing it is a plain store (created on demand).
Text* target_slot(EngineState& st, const Text& target) {
  Text name = NormalizeVariableName(st, target);
  return VariableTextSlot(st, VarIndexMayCreate(st, name));
}

// --- lists -----------------------------------------------------------------
// An item is encoded with "^" doubled, each line feed as "^\" and one line
// feed after it; a list is a run of encoded items.

// --- packed numbers --------------------------------------------------------

// The byte value of a character; an escaped byte of the file codec counts as that byte.
int64_t code_of(char16_t c) {
  if (c >= 0xDC80 && c <= 0xDCFF) return c - 0xDC00;
  return c;
}

int32_t checked_32(int64_t v) {
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) raise_overflow();
  return static_cast<int32_t>(v);
}

// Unpacks 1, 2 or 4 characters; false for any other length.
bool unpack(const Text& v, bool little_endian, int64_t& value) {
  auto at = [&](size_t i) { return code_of(v[little_endian ? v.size() - 1 - i : i]); };
  switch (v.size()) {
    case 1: value = code_of(v[0]); return true;
    case 2:
      // Combined in 16-bit signed arithmetic.
      value = at(0) * 256 + at(1);
      if (value > 32767) raise_overflow();
      return true;
    case 4: {
      int64_t m = (((at(0) % 128) * 256 + at(1)) * 256 + at(2)) * 256 + at(3);
      value = checked_32(at(0) >= 128 ? -m : m);
      return true;
    }
    default: return false;
  }
}

int32_t magnitude(int32_t n) {
  if (n == std::numeric_limits<int32_t>::min()) raise_overflow();
  return n < 0 ? -n : n;
}

Text packed(std::initializer_list<int32_t> codes, bool little_endian) {
  Text out;
  for (int32_t c : codes) out += static_cast<char16_t>(c);
  if (little_endian) out = Text(out.rbegin(), out.rend());
  return out;
}

Text pack(const Statement& s) {
  int32_t n = s.oint;
  switch (s.op) {
    case u'1':
      if (n < 0 || n > 255) raise_invalid_argument();
      return Text(1, static_cast<char16_t>(n));
    case u'2':
    case u'6': {
      int32_t m = magnitude(n);
      if (m > 65535) raise_invalid_argument();
      return packed({m / 256, m % 256}, s.op == u'6');
    }
    default: {  // '4', '8': sign and magnitude
      int32_t m = magnitude(n);
      int32_t h = m / 65536 + (n < 0 ? 32768 : 0);
      int32_t l = m % 65536;
      return packed({h / 256, h % 256, l / 256, l % 256}, s.op == u'8');
    }
  }
}

// --- numeric operators -----------------------------------------------------

Text arithmetic(const Statement& s) {
  int64_t t = s.tint, o = s.oint;
  switch (s.op) {
    case u'+': return num(checked_32(t + o));
    case u'-': return num(checked_32(t - o));
    case u'*': return num(checked_32(t * o));
    case u'/':
      if (s.onum == 0) raise_division_by_zero();
      return number_text(s.tnum / s.onum);
    case u'\\':
      if (o == 0) raise_division_by_zero();
      return num(checked_32(t / o));
    case u'%':
      if (o == 0) raise_division_by_zero();
      return num(t % o);
    case u':': return num(s.tint & s.oint);
    case u'|': return num(s.tint | s.oint);
    case u'^': return num(s.tint ^ s.oint);
    default: return num(~s.oint);  // '!'
  }
}

void trace_assignment(EngineState& st, const Statement& s) {
  if (st.host.control.pdebug) trace(st, s.target + u"=" + GetVariable(st, s.target));
}

// Runs the prepared statement.
void execute(EngineState& st, Statement& s) {
  switch (s.op) {
    case u'=': SetVariable(st, s.target, s.oval); break;
    case u'&': SetVariable(st, s.target, s.tval + s.oval); break;
    case u'@': SetVariable(st, s.target, s.oval + s.tval); break;
    case u']': SetVariable(st, s.target, ReversedText(s.oval)); break;
    case u'#':
    case u'[': {
      int64_t value = 0;
      if (!unpack(s.oval, s.op == u'[', value)) return;
      SetVariable(st, s.target, num(value));
      if (s.oval.size() != 1) return;  // only the one-character forms are traced
      break;
    }
    case u'~': {
      Text encoded = EncodeListItem(s.oval);
      if (!ListTextHas(s.tval, encoded, false)) SetVariable(st, s.target, s.tval + encoded);
      return;
    }
    case u'{':
    case u'}': set_mode(st, ListTextHas(s.tval, EncodeListItem(s.oval), s.op == u'}')); return;
    case u'?': set_mode(st, s.tval == s.oval); return;
    case u'1': SetVariable(st, s.target, pack(s)); break;
    case u'2':
    case u'4':
    case u'6':
    case u'8': SetVariable(st, s.target, pack(s)); return;
    case u'>': set_mode(st, s.tint > s.oint); return;
    case u'<': set_mode(st, s.tint < s.oint); return;
    default: SetVariable(st, s.target, arithmetic(s)); break;
  }
  trace_assignment(st, s);
}

// The slot of the target when it is a user variable (created when `create`), else 0.
int32_t user_variable(EngineState& st, const Text& target, bool create) {
  Text name = NormalizeVariableName(st, target);
  int32_t index = create ? VarIndexMayCreate(st, name) : VarIndexNotCreate(st, name);
  return index > kPredefinedVariables ? index : 0;
}

// "~" on a user variable: the membership test and the addition keep its line sets current.
void add_to_list(EngineState& st, int32_t index, const Statement& s) {
  Text encoded = EncodeListItem(s.oval);
  if (UserListHas(st, index, encoded, false)) return;
  auto& vs = st.conv.vars;
  Text& list = vs.values[index];
  bool whole_lines = list.empty() || list.back() == LF;
  list += encoded;
  uint64_t now = ++vs.write_counts[index];
  if (!whole_lines) return;  // the item joined an unfinished line: the sets are rebuilt later
  ListLines& lists = vs.list_lines[index];
  TextView item = TextView(encoded).substr(0, encoded.size() - 1);
  if (lists.exact_version + 1 == now) {
    lists.exact.emplace(item);
    lists.exact_version = now;
  }
  if (lists.folded_version + 1 == now) {
    lists.folded.emplace(FoldListText(item));
    lists.folded_version = now;
  }
}

// Statements that work on the stored text of the target in place: "&" on a
// plain stored value, "~", "{" and "}" on a user variable. ("&" and "~" always
// write, so creating the variable first changes nothing.)
bool run_in_place(EngineState& st, Statement& s) {
  switch (s.op) {
    case u'&': {
      Text* slot = target_slot(st, s.target);
      if (!slot) return false;
      *slot += s.oval;
      trace_assignment(st, s);
      return true;
    }
    case u'~': {
      int32_t index = user_variable(st, s.target, true);
      if (!index) return false;
      add_to_list(st, index, s);
      return true;
    }
    case u'{':
    case u'}': {
      int32_t index = user_variable(st, s.target, false);
      if (!index) return false;
      set_mode(st, UserListHas(st, index, EncodeListItem(s.oval), s.op == u'}'));
      return true;
    }
    default: return false;
  }
}

Text failure_message(const EngineState& st, const Statement& s) {
  Text m = u"In \"proc_Program\"" + CRLF;
  m += u"Location: " + st.conv.step_text + CRLF;
  m += u"Operation=";
  m += s.op;
  m += CRLF;
  m += u"operand 1 `" + s.target + u"` oper2=`" + s.operand2 + CRLF + CRLF + CRLF;
  return m;
}

// A statement on its general path: the operands prepared as texts, then the operator.
[[gnu::noinline]] bool general_statement(EngineState& st, const Text& operation, const Text& operand2,
                                         const Text& kind) {
  Statement s{operation[0], Group::text, operation, operand2, kind, Text(), Text(), 0, 0, Text(), 0, 0};
  if (!operator_group(s.op, s.group)) return false;
  s.target = operation.substr(1);
  if (s.target.empty()) s.target = u"token";
  try {
    prepare_operand2(st, s);
    if (!run_in_place(st, s)) {
      prepare_target(st, s);
      execute(st, s);
    }
  } catch (const OperandError&) {
    throw;
  } catch (const EngineError& e) {
    st.conv.kept_error_number = e.number();
    st.conv.kept_error_description = e.description();
    raise_text_error(failure_message(st, s));
  }
  return true;
}

// Any statement but a counter that the name cache knows.
[[gnu::noinline]] bool other_statement(EngineState& st, const Text& operation, const Text& operand2, const Text& kind) {
  if (operation.empty()) return true;
  if (quick_statement(st, operation, operand2, kind)) return true;
  return general_statement(st, operation, operand2, kind);
}

}  // namespace

bool proc_Program(EngineState& st, const Text& operation, const Text& operand2, const Text& kind) {
  // The counter of a schema: "+" of one written digit to a user variable that
  // the name cache knows.
  if (operation.size() >= 2 && operation[0] == u'+' && operand2.size() == 1 && is_digit(operand2[0]) &&
      kind.size() == 1 && kind[0] == u'p' &&
      CountInSlot(st, CounterSlot(st, TextView(operation).substr(1)), operand2[0] - u'0'))
    return true;
  return other_statement(st, operation, operand2, kind);
}

bool RunEmbeddedProgram(EngineState& st, const Text& name, const Text& argument) {
  if (name == u"hello") {
    st.host.control.debug = true;
    writeln(st, u"hello " + argument);
    st.host.control.debug = false;
    return true;
  }
  raise_engine_error(u"Command `" + name + u"` does not exist ...");
}

}  // namespace morvane

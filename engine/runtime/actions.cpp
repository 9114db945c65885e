// Convert-time actions: the dispatcher over the action code of a ":" record,
// the result and stream output, indentation, and the reading actions that
// take characters and binary numbers from the text. Tested in actions_test.cpp
// and end to end in tests/e2e_test.cpp.
#include "engine/runtime/actions.h"

#include <cstdlib>
#include <utility>

#include "engine/base/errors.h"
#include "engine/model/listings.h"
#include "engine/model/output.h"
#include "engine/diagnostics/reports.h"
#include "engine/model/engine_state.h"
#include "engine/program/program.h"
#include "engine/program/variables.h"
#include "engine/runtime/recognition.h"
#include "engine/runtime/tokenizer.h"
#include "engine/compiler/commands.h"
#include "engine/compiler/compiler.h"

namespace morvane {

namespace {

// Compares lengths first, so a text shorter than the prefix never matches. For example, "st" does
// not match "str".
bool starts_with(const Text& text, TextView prefix) {
  return text.size() >= prefix.size() && TextView(text).substr(0, prefix.size()) == prefix;
}

// The operand value: x, or the current token for an empty plain x.
const Text& operand_value(const EngineState& st, const ActionRecord& r) {
  // The token stands in for x only when part1 is empty and qual1 is exactly the one character p.
  // With any other qualifier, an empty part1 is used as it is.
  return r.part1.empty() && r.qual1.size() == 1 && r.qual1[0] == u'p' ? st.conv.token.token : r.part1;
}

// Strips spaces only, not tabs or line breaks, and an empty or all-space text gives an empty
// result. Example: "  ab " gives b = 2 and e = 3, so substr(2, 2) is "ab".
Text trimmed(const Text& text) {
  size_t b = text.find_first_not_of(u' ');
  if (b == Text::npos) return Text();
  size_t e = text.find_last_not_of(u' ');
  return text.substr(b, e - b + 1);
}

// Replaces matches left to right without overlap. For example, "aaa" with what "aa" and with "b"
// gives "ba". An empty what returns the text unchanged; otherwise find would match at the same
// place forever.
Text replace_all(const Text& text, const Text& what, const Text& with) {
  if (what.empty()) return text;
  Text out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t at = text.find(what); at != Text::npos; at = text.find(what, from)) {
    out.append(text, from, at - from);
    out += with;
    from = at + what.size();
  }
  out.append(text, from, Text::npos);
  return out;
}

// Stores `value` in the variable named `target`, or in the token when it is empty.
void store_in_target(EngineState& st, const Text& target, Text value) {
  // An empty target name means the token itself, and the value is moved into it.
  if (target.empty())
    st.conv.token.token = std::move(value);
  else
    SetVariable(st, target, value);
}

// A whole number written in a text; type mismatch (13) when it is not a number.
int32_t whole_number_of(const Text& text) {
  // How a fractional value becomes whole is left to to_whole_number.
  double d = 0;
  if (!reads_as_number(text, d)) raise_error(kErrTypeMismatch, u"Type mismatch");
  return to_whole_number(d);
}

// ---- output and assignment group ------------------------------------------

// Emits the operand, after the pending prefix (the "&" action).
void emit_operand(EngineState& st, const ActionRecord& r) { emit_value(st, operand_value(st, r)); }

// Handles every code that run_action sends here, so c is never empty. A code that matches none of
// the branches below falls through to assignment.
void emit_group(EngineState& st, const ActionRecord& r, const Text& c) {
  const Text& v = operand_value(st, r);
  ConversionState& cs = st.conv.actions;
  const char16_t first = c[0];
  if (first == u'U' || first == u'L' || first == u'T') {
    // Case change or trim into the token or a variable.
    Text changed = first == u'U' ? upper(v) : first == u'L' ? lower(v) : trimmed(v);
    // Case change and trim neither consume the pending prefix nor write any output.
    store_in_target(st, r.part3, std::move(changed));
    return;
  }
  if (c == u"&") {
    emit_operand(st, r);
    return;
  }
  // make_indent replaces pending_prefix with CRLF plus indentation, and that prefix is then
  // written and consumed at once.
  if (c == u"I") {
    // Emit only a fresh line break and indentation; the operand is not written.
    make_indent(st);
    Text out = std::move(cs.pending_prefix);
    // The clear after the move is what leaves the prefix empty, since a moved-from string has
    // unspecified contents.
    cs.pending_prefix.clear();
    output(st, out);
    return;
  }
  // Calls append_result directly instead of output(), so the text reaches the result even while
  // streams are open, unlike "&".
  if (c == u"&&") {
    // Emit to the result and to the open streams alike.
    Text out = std::move(cs.pending_prefix);
    cs.pending_prefix.clear();
    out += v;
    append_result(st, out);
    AppendToStreams(st, out);
    return;
  }
  if (c == u"~") {
    // Write to the console only.
    write(st, v);
    // The pending prefix is dropped, not written, so the next emitted value starts without that
    // line break.
    cs.pending_prefix.clear();
    return;
  }
  // Assignment: "=name" (any other code of the group) sets the variable name,
  // or the token, after replacing part3 by part4 in the operand.
  Text name = c.size() > 1 ? c.substr(1) : Text(u"token");
  // Example: operand "a-b" with part3 "-" and part4 "+" stores "a+b". With an empty part3 the
  // operand is stored unchanged.
  Text value = r.part3.empty() ? v : replace_all(v, r.part3, r.part4);
  SetVariable(st, name, value);
}

// ---- streams ---------------------------------------------------------------

void open_stream(EngineState& st, const ActionRecord& r, bool empty_it) {
  // Without a stream name, nothing is opened.
  if (r.part3.empty()) return;
  int32_t index = VariableIndexForStream(st, r.part3);
  auto& streams = st.conv.actions.streams;
  // Opening a stream that is already open does nothing, and in that case "*" does not empty the
  // variable either.
  for (int32_t open : streams)
    if (open == index) return;
  // While this list is not empty, output() sends text to the streams instead of the result.
  streams.push_back(index);
  if (st.host.control.debug) trace(st, u"opening stream " + VariableNameByIndex(st, index));
  // "*" starts the stream variable empty, while "+" keeps its current value and appends to it.
  if (empty_it) SetVariableByIndex(st, index, Text());
}

void close_streams(EngineState& st, const ActionRecord& r) {
  auto& streams = st.conv.actions.streams;
  // Without a name, every stream is closed, so output returns to the result.
  if (r.part3.empty()) {
    streams.clear();
    if (st.host.control.debug) trace(st, u"all streams have been closed;");
    return;
  }
  // The lookup does not create a variable, so closing an unknown name adds none.
  int32_t index = VarIndexNotCreate(st, NormalizeVariableName(st, r.part3));
  for (auto it = streams.begin(); it != streams.end(); ++it) {
    // Only the first matching entry is removed, and an index of 0 is never removed. The trace
    // below is written even when nothing was closed.
    if (*it == index && index != 0) {
      streams.erase(it);
      break;
    }
  }
  if (st.host.control.debug) trace(st, u"stream " + r.part3 + u" closed;");
}

// ---- reading characters and numbers ----------------------------------------

enum class Reading { none, char1, byte, chars2, word, bword, lword, blword, str };

// Codes must match exactly, except those beginning with "str", whose count suffix read_from_text
// parses. Any other code gives none, and run_action then tries its later codes.
Reading reading_kind(const Text& c) {
  if (c == u"char") return Reading::char1;
  if (c == u"byte") return Reading::byte;
  if (c == u"2chars") return Reading::chars2;
  if (c == u"word") return Reading::word;
  if (c == u"bword") return Reading::bword;
  if (c == u"lword") return Reading::lword;
  if (c == u"blword") return Reading::blword;
  if (starts_with(c, u"str")) return Reading::str;
  return Reading::none;
}

// Sign and magnitude from four codes, most significant first.
long long sign_magnitude(int32_t c1, int32_t c2, int32_t c3, int32_t c4) {
  // c1 values of 128 and above set the sign, and its low seven bits plus the three other codes
  // form the magnitude. Example: codes 128, 0, 1, 0 give magnitude 256 and value -256.
  long long value = ((static_cast<long long>(c1 % 128) * 256 + c2) * 256 + c3) * 256 + c4;
  return c1 >= 128 ? -value : value;
}

void read_from_text(EngineState& st, const ActionRecord& r, Reading kind, const Text& c) {
  // A nonempty x first sets the 1-based read position; otherwise reading continues at the current
  // position.
  if (!r.part1.empty()) st.conv.position = whole_number_of(r.part1);
  long long count = 1;
  switch (kind) {
    case Reading::none:
    case Reading::char1:
    case Reading::byte: count = 1; break;
    case Reading::chars2:
    case Reading::word:
    case Reading::bword: count = 2; break;
    case Reading::lword:
    case Reading::blword: count = 4; break;
    // "strN" reads N characters, where N must be a whole number from 1 to 2147483647. For example,
    // "str12" reads 12 characters.
    case Reading::str: {
      Text n = c.substr(3);
      double d = 0;
      if (!reads_as_number(n, d) || d < 1 || d != static_cast<double>(static_cast<long long>(d)) || d > 2147483647.0)
        raise_text_error(u"incorrect number of characters " + n);
      count = static_cast<long long>(d);
      break;
    }
  }
  const Text& text = st.conv.current_text;
  const long long pos = st.conv.position;
  // The whole range must lie in the text: the last character read is pos + count - 1. Example:
  // with a text of length 5 and pos 4, "lword" needs positions 4 to 7 and raises a text error.
  if (pos < 1 || pos + count - 1 > static_cast<long long>(text.size()))
    raise_text_error(u"Action takes bytes from position beyond text end.\r\nPosition is " + num(pos));
  const size_t at = static_cast<size_t>(pos - 1);
  // Each character is read as a code through reading_code, so codes in 0xDC80 to 0xDCFF count as
  // 128 to 255.
  auto code = [&](size_t k) { return reading_code(text[at + k]); };
  Text token;
  switch (kind) {
    case Reading::none:
    case Reading::char1: token = text.substr(at, 1); break;
    case Reading::byte: token = num(code(0)); break;
    case Reading::chars2: token = text.substr(at, 2); break;
    // "word" takes the first code as the high byte, so codes 1, 2 give 258. "bword" swaps the
    // order and gives 513.
    case Reading::word: token = num(256LL * code(0) + code(1)); break;
    case Reading::bword: token = num(code(0) + 256LL * code(1)); break;
    case Reading::lword: token = num(sign_magnitude(code(0), code(1), code(2), code(3))); break;
    // "blword" reverses the four codes before applying sign and magnitude, so its last code
    // carries the sign.
    case Reading::blword: token = num(sign_magnitude(code(3), code(2), code(1), code(0))); break;
    case Reading::str: token = text.substr(at, static_cast<size_t>(count)); break;
  }
  st.conv.token.token = std::move(token);
  // The position moves past what was read, so repeated reads step through the text.
  st.conv.position = static_cast<int32_t>(pos + count);
}

void read_up_to(EngineState& st, const ActionRecord& r) {
  // An empty delimiter raises an invalid-call error before FindToken is reached.
  if (r.part1.empty()) raise_error(kErrInvalidCall, u"Empty \"UpTo\" character or string.");
  FindToken(st, r.part1, true);
}

// A number written in hexadecimal ("&H...") or octal ("&O..." or "&...").
int32_t based_number_of(const Text& text) {
  // "&" followed directly by digits is octal from index 1. "&O" or "&o" is octal from index 2, and
  // "&H" or "&h" is hexadecimal from index 2.
  size_t at = 1;
  int base = 8;
  if (text.size() >= 2 && (text[1] == u'H' || text[1] == u'h')) {
    base = 16;
    at = 2;
  } else if (text.size() >= 2 && (text[1] == u'O' || text[1] == u'o')) {
    at = 2;
  }
  // A text that does not begin with "&", or has no digit after its prefix (such as "&H"), is a
  // type mismatch.
  if (text.empty() || text[0] != u'&' || at >= text.size()) raise_error(kErrTypeMismatch, u"Type mismatch");
  unsigned long long value = 0;
  for (size_t k = at; k < text.size(); ++k) {
    char16_t ch = text[k];
    int digit = -1;
    if (ch >= u'0' && ch <= u'9')
      digit = ch - u'0';
    else if (ch >= u'a' && ch <= u'f')
      digit = ch - u'a' + 10;
    else if (ch >= u'A' && ch <= u'F')
      digit = ch - u'A' + 10;
    // A digit beyond the base, such as 8 in an octal text or any non-digit character, is a type
    // mismatch.
    if (digit < 0 || digit >= base) raise_error(kErrTypeMismatch, u"Type mismatch");
    value = value * base + static_cast<unsigned>(digit);
    // The limit is checked after every digit, so the 64-bit accumulator never wraps.
    if (value > 0xFFFFFFFFULL) raise_error(kErrOverflow, u"Overflow");
  }
  // Values above 0x7FFFFFFF come back negative; for example, "&HFFFFFFFF" gives -1.
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// The code is "%" followed by a source letter and a target letter. For example, "%dc" reads the
// token as a decimal number and stores the character with that code.
void convert_number(EngineState& st, const ActionRecord& r, const Text& c) {
  const Text& token = st.conv.token.token;
  // A missing letter becomes '\0'. A missing source raises the engine error below, and a missing
  // target gives the default text.
  const char16_t from = c.size() > 1 ? c[1] : u'\0';
  const char16_t to = c.size() > 2 ? c[2] : u'\0';
  long long number = 0;
  switch (from) {
    case u'c':
      if (token.empty()) raise_error(kErrInvalidCall, u"Invalid procedure call or argument");
      number = reading_code(token[0]);
      break;
    case u'd': number = whole_number_of(token); break;
    // A token without "&" gets "&H" in front, so "ff" and "&Hff" both give 255. A token already
    // starting with "&" is passed as it is, so "&17" is read as octal.
    case u'h': number = based_number_of(!token.empty() && token[0] == u'&' ? token : u"&H" + token); break;
    case u'o': number = based_number_of(!token.empty() && token[0] == u'&' ? token : u"&O" + token); break;
    default: raise_engine_error(u"Unknown number form `" + c.substr(1, 1) + u"` in conversion action `" + c + u"`.");
  }
  Text value;
  switch (to) {
    case u'c': {
      // A negative number uses its absolute value, and a code above 0xFFFF raises invalid call.
      long long code = std::llabs(number);
      if (code > 0xFFFF) raise_error(kErrInvalidCall, u"Invalid procedure call or argument");
      value = Text(1, static_cast<char16_t>(code));
      break;
    }
    case u'd': value = num(number); break;
    case u'h': value = u"conversion to hexadecimal is not done"; break;
    case u'o': value = u"conversion to octal is not done"; break;
    default: value = u"this conversion is not done"; break;
  }
  store_in_target(st, r.part3, std::move(value));
}

// Runs a reading or number action; platform failures become a text error
// that ends the text, the engine's own errors pass unchanged.
template <class F>
void byte_operation(F&& body) {
  try {
    body();
  } catch (const EngineError& e) {
    // Text, exception and engine errors pass through. Any other number, such as type mismatch or
    // overflow from the helpers, becomes a text error carrying the first number and description.
    if (e.number() == kTextError || e.number() == kExcError || e.number() == kEngineError) throw;
    raise_text_error(u"Original exc. " + num(e.number()) + u" " + e.description() + CRLF +
                     u"in Tolvo's byte operations.");
  }
}

void unknown_action(EngineState& st, const ActionRecord& r, const Text& c) {
  // Reports and traces without throwing, so run_action returns normally.
  report_error(st, kEngineError, u"Unknown action type: '" + c + u"'", st.conv.step_text, u"proc_Queue");
  trace(st, u"A c t i o n : " + CRLF + record_text(st, r));
}

}  // namespace

int32_t reading_code(char16_t c) {
  // Characters from 0xDC80 to 0xDCFF map to codes 128 to 255, and every other character gives its
  // own code. Example: 0xDCA9 gives 169.
  return c >= 0xDC80 && c <= 0xDCFF ? static_cast<int32_t>(c - 0xDC00) : static_cast<int32_t>(c);
}

void append_result(EngineState& st, const Text& text) {
  // The console echo is optional and framed by line breaks in debug mode, but the text is always
  // appended to the result.
  if (st.schema.options().output_text_to_console) {
    const bool framed = st.host.control.debug;
    if (framed) write(st, CRLF);
    write(st, text);
    if (framed) write(st, CRLF);
  }
  st.conv.result += text;
}

void make_indent(EngineState& st) {
  int32_t levels = 0;
  // With the option set, every nesting level indents; otherwise only levels whose state is
  // kStateIndent count. Example: depth 3 with levels 1 and 3 at kStateIndent gives two indents.
  if (st.schema.options().make_indent_at_each_state) {
    levels = st.conv.nest.depth;
  } else {
    for (int32_t level = 1; level <= st.conv.nest.depth; ++level)
      if (st.conv.nest.at(level) == kStateIndent) ++levels;
  }
  Text prefix;
  prefix.reserve(2 + static_cast<size_t>(levels) * st.schema.indent().size());
  prefix += CRLF;
  for (int32_t k = 0; k < levels; ++k) prefix += st.schema.indent();
  // The prefix is only stored here. It is written before the next emitted value, and a second
  // make_indent before that replaces it.
  st.conv.actions.pending_prefix = std::move(prefix);
}

void emit_value(EngineState& st, const Text& v) {
  ConversionState& cs = st.conv.actions;
  // The pending prefix is written at most once, in front of the first value emitted after it was
  // set.
  if (cs.pending_prefix.empty()) {
    output(st, v);
  } else {
    Text out = std::move(cs.pending_prefix);
    cs.pending_prefix.clear();
    out += v;
    output(st, out);
  }
}

void output(EngineState& st, const Text& text) {
  // While any stream is open, text goes only to the streams and not to the result.
  if (st.conv.actions.streams.empty())
    append_result(st, text);
  else
    AppendToStreams(st, text);
}

// Returns true only when proc_Program handles the statement. Otherwise RunCommand is tried, then
// RunEmbeddedProgram, and the result is false. run_action ignores the returned value.
bool run_program_statement(EngineState& st, const ActionRecord& r) {
  if (proc_Program(st, r.part3, r.part4, r.qual4)) return true;
  if (RunCommand(st, r.part3, r.part4, r.qual4)) return false;
  RunEmbeddedProgram(st, r.part3, r.part4);
  return false;
}

void run_action(EngineState& st, const ActionRecord& r) {
  const Text& c = r.part2;
  // Handles "&", "p" and "n" without comparing texts. Other single characters continue to the
  // switch below.
  if (c.size() == 1) {
    // The frequent one-character codes first, without comparing texts.
    switch (c[0]) {
      case u'&': emit_operand(st, r); return;
      case u'p': run_program_statement(st, r); return;
      case u'n': return;  // nothing
      default: break;
    }
  }
  const char16_t first = c.empty() ? u'\0' : c[0];
  switch (first) {
    case u'&':
    case u'~':
    case u'L':
    case u'U':
    case u'T':
    case u'I':
    case u'=': emit_group(st, r, c); return;
    case u'0':
      // Drop the queued records without resetting them.
      st.conv.queue.count = 0;
      st.conv.queue.mode.clear();
      return;
    case u'1': clear_queue(st); return;
    default: break;
  }
  if (c == u"i") {
    make_indent(st);
  } else if (c == u"+" || c == u"*") {
    open_stream(st, r, c == u"*");
  } else if (c == u"-") {
    close_streams(st, r);
  } else if (c == u"end" || c == u"end_text") {
    // "end" and "end_text" end the current text, while "stop" also sets projects_stopped.
    st.host.control.text_terminated = true;
  } else if (c == u"stop") {
    st.host.control.projects_stopped = true;
    st.host.control.text_terminated = true;
  } else if (c == u"compile_schema") {
    // The compiler may queue events over the slot of this record: nothing of
    // the record is read after it.
    print_block(st, CRLF + u"C O M P I L I N G   S C H E M A");
    proc_Schema(st);
    print_block(st, u"S C H E M A   C O M P I L E D" + CRLF);
  } else if (c == u"compile_project") {
    // nothing
  } else if (c == u"p") {
    run_program_statement(st, r);
  } else if (c == u"<") {
    // The current token will be read again.
    if (st.conv.token.start >= 1) st.conv.position = st.conv.token.start;
  } else if (Reading kind = reading_kind(c); kind != Reading::none) {
    byte_operation([&] { read_from_text(st, r, kind, c); });
  } else if (c == u"upto") {
    byte_operation([&] { read_up_to(st, r); });
  } else if (first == u'%') {
    byte_operation([&] { convert_number(st, r, c); });
  } else {
    unknown_action(st, r, c);
  }
}

}  // namespace morvane

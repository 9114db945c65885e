// The schema compiler. It reads the current text from the current position:
// nest lines (a "," cluster of state names), then the event statements of the
// block, each a pattern cluster followed by action elements up to the line
// end. Every action element is stored in one normal form, so the runtime can
// rely on the shape of the records. Compilation ends at the end of the text,
// at the end-of-schema mark or at a stop, and then indexes the state records.
// Tested in compiler_test.cpp.
#include "engine/compiler/compiler.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/base/errors.h"
#include "engine/model/listings.h"
#include "engine/model/output.h"
#include "engine/diagnostics/reports.h"
#include "engine/model/engine_state.h"
#include "engine/model/cluster.h"
#include "engine/compiler/reader.h"
#include "engine/model/schema_tables.h"
#include "engine/diagnostics/diagnostic_sink.h"
#include "engine/compiler/schema_warnings.h"

namespace morvane {

namespace {

// What the compiler does after one piece has been read.
enum class Next {
  Element,    // read the next action element of the statement
  Statement,  // the statement ended: look for the next one in the block
  NestLine,   // the block ended: look for the next nest line
  Finish,     // end of the text, end-of-schema mark or stop
};

struct Compile {
  explicit Compile(EngineState& s) : st(s) {}
  EngineState& st;
  std::array<int32_t, kMaxNestLength + 1> nest{};  // current nest, positions 1..nest_length
  int32_t nest_length = 0;
  int32_t element_start = 0;  // position where the current action element began
  bool in_actions = false;    // errors met now name the statement being read
};

// A configured character matches only when it is exactly one character long.
bool is_char(const Text& entry, const Text& c) { return entry.size() == 1 && c == entry; }

// Ends a "." or ".." shorthand: a blank, a line end or the end of the text.
bool ends_shorthand(const Text& c) { return c.empty() || c == u" " || c == u"\t" || c == u"\r" || c == u"\n"; }

bool starts_with_digit(const Text& t) { return !t.empty() && t[0] >= u'0' && t[0] <= u'9'; }

// The character whose code is `value` rounded, or the empty text outside
// 0..255; a value beyond a 16-bit signed integer is an overflow.
Text character_of_code(double value) {
  const int32_t code = to_whole_number(value);
  if (code < -32768 || code > 32767) raise_error(kErrOverflow, u"Overflow");
  if (code < 0 || code > 255) return Text();
  return Text(1, static_cast<char16_t>(code));
}

// Moves one character on, but never beyond the end of the text.
void step_past(EngineState& st) {
  st.conv.position = std::min<int32_t>(st.conv.position + 1, static_cast<int32_t>(st.conv.current_text.size()) + 1);
}

Cluster read_list(EngineState& st) {
  const SchemaAlphabet& a = st.schema.alphabet();
  return ParseCluster(st, st.conv.position, st.conv.current_text, kListSeparator, a.string_quote, a.text_escape,
                      a.variable_mark);
}

// nest line: name {"," name}
void read_nest_line(Compile& cc) {
  EngineState& st = cc.st;
  Cluster names = read_list(st);
  if (names.count < 1) raise_engine_error(u"incorrect nest-pattern");
  if (names.count > kMaxNestLength)
    raise_engine_error(u"error in schema: states' nest is greater than " + num(kMaxNestLength));
  for (int32_t k = 1; k <= names.count; ++k) {
    yield_to_host(st);
    Text name = names.parts[k];
    if (name == u"-a") name = u"-";
    int32_t index = FindState(st, name);
    if (index == 0) {
      debug_block(st, u"registering state:=" + name);
      index = RegisterState(st, name);
    }
    cc.nest[k] = index;
  }
  cc.nest_length = names.count;
}

// pattern: text ["." type ["." scope]]
void read_pattern(Compile& cc) {
  EngineState& st = cc.st;
  Cluster cl = ReadCluster(st);
  SchemaTables& t = st.schema.edit_tables();
  EventStatement& e = t.events[t.event_count];
  e.nest_length = cc.nest_length;
  e.nest = cc.nest;
  e.pattern_type = u"s";
  if (cl.count == 0) raise_engine_error(u"Unexpectably empty token-event-pattern.");
  if (cl.count > 3) raise_engine_error(u"Event pattern cannot have more than 3 parts.");
  auto& parts = cl.parts;
  if (cl.count == 1) {
    parts[2].clear();
    cl.count = 2;
  }
  double number = 0;
  if (parts[2].empty()) {
    parts[2] = parts[1].empty() ? u"a" : u"s";
  } else if (reads_as_number(parts[2], number)) {
    parts[1] = character_of_code(number);
    parts[2] = u"s";
  }
  e.pattern_text = parts[1];
  e.pattern_type = parts[2];
  e.scope = cl.count >= 3 ? parts[3] : Text(u"u");
  e.value_flag = cl.kinds[1] != u"V";
}

// state operation: ("=" | ">" | "<") [number ","] name {"," name}
void read_state_operation(Compile& cc, const Text& c) {
  EngineState& st = cc.st;
  const SchemaAlphabet& a = st.schema.alphabet();
  const bool set = is_char(a.state_escape, c);
  const bool up = !set && is_char(a.shift_up, c);
  const int32_t direction = set ? 0 : (up ? 1 : -1);

  ++st.conv.position;
  Cluster names = read_list(st);
  int32_t count = names.count;
  Text kind = a.state_escape;
  int32_t first = 1;
  std::vector<int32_t> shift(static_cast<size_t>(std::max(count, 1)) + 1, 1);

  if (count == 0) {
    names.parts[1] = u"-";
    count = 1;
    if (set) {
      kind = kAbsoluteStateOp;
      shift[1] = 1;
    } else {
      shift[1] = direction;
    }
  } else if (!starts_with_digit(names.parts[1])) {
    shift[1] = direction;
  } else {
    double value = 0;
    if (!reads_as_number(names.parts[1], value)) raise_error(kErrTypeMismatch, u"Type mismatch");
    const int32_t n = to_whole_number(value);
    if (count > 1) first = 2;
    if (set) {
      kind = kAbsoluteStateOp;
      shift[first] = std::max(n, 1);
    } else {
      shift[first] = direction * n;
    }
    if (count == 1) names.parts[1] = u"-";
  }

  for (int32_t k = first; k <= count; ++k) {
    Cluster one;
    one.parts[1] = names.parts[k];
    one.count = 1;
    AppendActionRecord(st, k == first ? kind : a.state_escape, one, 1, shift[k]);
  }
}

// Brings an action cluster into its normal form.
void normalise_action(Cluster& cl) {
  auto& parts = cl.parts;
  auto& kinds = cl.kinds;
  if (cl.count == 1) {
    parts[2] = u"&";
    cl.count = 2;
  } else if (cl.count == 2 && parts[2].empty()) {
    parts[2] = (kinds[1] != u"p" || !parts[1].empty()) ? u"&" : u"n";
  } else if (cl.count >= 3) {
    const bool bare12 = parts[1].empty() && parts[2].empty() && kinds[1] == u"p" && kinds[2] == u"p";
    if (cl.count == 4 && bare12 && parts[3].empty() && kinds[3] == u"p") {
      parts[3] = u"=";
      parts[2] = u"p";
    } else if (bare12) {
      parts[2] = u"p";
    }
  }
  if (cl.count >= 2 && !parts[2].empty() && (parts[2][0] == u'+' || parts[2][0] == u'-' || parts[2][0] == u'*')) {
    parts[3] = parts[2].substr(1);
    parts[2].resize(1);
    cl.count = std::max(cl.count, 3);
  }
}

// Brings an event or late-event cluster into its normal form.
void normalise_event(Cluster& cl) {
  auto& parts = cl.parts;
  if (cl.count == 1) {
    parts[2] = u"s";
    cl.count = 2;
  } else if (cl.count == 2) {
    double number = 0;
    if (parts[1].empty() && reads_as_number(parts[2], number)) {
      parts[1] = character_of_code(number);
      parts[2] = u"s";
    } else if (parts[2].empty()) {
      parts[2] = u"s";
    }
  }
}

Cluster shorthand(const char16_t* type) {
  Cluster cl;
  cl.parts[2] = type;
  cl.count = 2;
  return cl;
}

// One action element starting with the significant character `c`.
Next read_element(Compile& cc, Text c) {
  EngineState& st = cc.st;
  for (;;) {
    const SchemaAlphabet& a = st.schema.alphabet();
    if (is_char(a.state_escape, c) || is_char(a.shift_up, c) || is_char(a.shift_down, c)) {
      read_state_operation(cc, c);
      return Next::Element;
    }
    Text op;
    Cluster cl;
    if (is_char(a.event_mark, c) || is_char(a.late_event_mark, c) || is_char(a.action_mark, c)) {
      op = c;
      ++st.conv.position;
      cl = ReadCluster(st);
    } else if (c == u"." && char_at(st.conv.current_text, st.conv.position + 1) == u"." &&
               ends_shorthand(char_at(st.conv.current_text, st.conv.position + 2))) {
      op = a.late_event_mark;
      cl = shorthand(u"-");
      st.conv.position += 2;
    } else if (c == u"." && ends_shorthand(char_at(st.conv.current_text, st.conv.position + 1))) {
      op = a.late_event_mark;
      cl = shorthand(u"+");
      st.conv.position += 1;
    } else {
      op = a.action_mark;
      cl = ReadCluster(st);
    }

    if (cl.count == 0 && op == a.action_mark) {
      // A lone action character: more elements follow on this line, or the
      // statement goes on at the next indented line.
      ReadStop r = SkipBlanks(st);
      if (r.end_request) return Next::Finish;
      if (r.c == u"\n") {
        ReadStop next = NextStatementStart(st);
        if (next.end_request) return Next::Finish;
        if (next.c.empty()) return Next::NestLine;
        c = next.c;
        continue;
      }
      cl = shorthand(u"n");
    } else if (cl.count == 0 && op == a.event_mark) {
      cl = shorthand(u"d");
    } else if (cl.count == 0 && op == a.late_event_mark) {
      cl = shorthand(u"a");
    } else if (op == a.action_mark) {
      normalise_action(cl);
    } else if (op == a.event_mark || op == a.late_event_mark) {
      normalise_event(cl);
    }
    AppendActionRecord(st, op, cl, cl.count, 0);
    return Next::Element;
  }
}

void end_statement_listing(EngineState& st) {
  if (st.host.control.debug) list_event(st, st.schema.tables().event_count);
}

// The action elements of the current statement, up to its line end.
Next read_actions(Compile& cc) {
  EngineState& st = cc.st;
  for (;;) {
    st.conv.step_text = u"Parsing actions from position " + num(st.conv.position);
    cc.element_start = st.conv.position;
    if (!step_gate(st)) {
      end_statement_listing(st);
      return Next::Statement;
    }
    ReadStop r = SkipBlanks(st);
    if (r.end_request) return Next::Finish;
    if (r.c == u"\n" || r.c.empty()) {
      step_past(st);
      end_statement_listing(st);
      return Next::Statement;
    }
    note_schema_fault(st.conv.position);
    const size_t records_before = st.schema.tables().actions.size();
    const int32_t element_at = st.conv.position;
    Next next = read_element(cc, r.c);
    check_action_codes(st, records_before, element_at);
    if (next != Next::Element) return next;
  }
}

// The event statements of one nest block.
Next read_statements(Compile& cc) {
  EngineState& st = cc.st;
  for (;;) {
    if (!step_gate(st)) return Next::Finish;
    st.conv.step_text = u"Parsing Event-Pattern. Position=" + num(st.conv.position);
    ReadStop r = NextStatementStart(st);
    if (r.end_request) return Next::Finish;
    if (r.c.empty()) return Next::NestLine;
    note_schema_fault(st.conv.position);
    NewEventStatement(st);
    note_statement_start(st, st.schema.tables().event_count, st.conv.position);
    {
      SchemaTables& t = st.schema.edit_tables();
      t.events[t.event_count].first_action = 0;
    }
    read_pattern(cc);
    cc.in_actions = true;
    Next next = read_actions(cc);
    cc.in_actions = false;
    if (next != Next::Statement) return next;
  }
}

void finish(Compile& cc) {
  EngineState& st = cc.st;
  if (st.schema.tables().event_count >= 1) {
    debug_block(st,
                u"==========================" + CRLF + u"    indexing states" + CRLF + u"==========================");
    debug_line(st, u"events quantity=" + num(st.schema.tables().event_count));
    debug_line(st, u"states quantity=" + num(st.schema.tables().state_count));
    IndexStates(st);
  }
  if (st.conv.nest.depth > 1 && st.conv.nest.top() == kStateSchema) --st.conv.nest.depth;
  debug_block(st, u"Position in the text: " + num(st.conv.position));
}

void compile(Compile& cc) {
  EngineState& st = cc.st;
  st.conv.step_text = u"C O M P I L I N G   S C H E M A";
  debug_block(st, u"position in the text: " + num(st.conv.position) + u" ");
  for (;;) {
    if (st.host.control.text_terminated) break;
    st.conv.step_text = u"Parsing nest. Position=" + num(st.conv.position);
    ReadStop r = NextNestStart(st);
    if (r.end_request) break;
    if (r.c.empty()) {
      st.host.control.text_terminated = true;
      break;
    }
    note_schema_fault(st.conv.position);
    read_nest_line(cc);
    if (read_statements(cc) == Next::Finish) break;
  }
  finish(cc);
}

// The description of an error met while action elements were read names the
// statement and where its element began.
Text described_in_statement(const Compile& cc, const Text& description) {
  const EngineState& st = cc.st;
  const SchemaTables& t = st.schema.tables();
  Text out = description + CRLF + u"PARSED NEST: ";
  if (t.event_count >= 1 && t.event_count < static_cast<int32_t>(t.events.size())) {
    const EventStatement& e = t.events[t.event_count];
    const int32_t length = std::clamp(e.nest_length, 0, kMaxNestLength);
    for (int32_t k = 1; k <= length; ++k) {
      const int32_t index = e.nest[k];
      if (index >= 1 && index <= t.state_count && index < static_cast<int32_t>(t.state_names.size()))
        out += t.state_names[index];
      out += u",";
    }
    out += CRLF + u"E v e n t -pattern:" + e.pattern_text + st.schema.alphabet().cluster_separator + e.pattern_type;
  } else {
    out += CRLF + u"E v e n t -pattern:" + st.schema.alphabet().cluster_separator;
  }
  out += CRLF + u"A p p r o x i m a t e positon in Schema: " + num(cc.element_start) + CRLF;
  return out;
}

void compile_error(Compile& cc, int number, const Text& description) {
  EngineState& st = cc.st;
  const Text full = cc.in_actions ? described_in_statement(cc, description) : description;
  // The run stops even when the report itself fails on its way to the console.
  st.host.control.projects_stopped = true;
  st.host.control.text_terminated = true;
  report_error(st, number, full, st.conv.step_text, u"proc_Schema");
}

}  // namespace

void proc_Schema(EngineState& st) {
  Compile cc(st);
  SchemaWarnings warnings(st);
  note_schema_fault(st.conv.position);
  st.conv.open_quote_at = 0;
  const auto warn_of_open_quote = [&st] {
    if (st.conv.open_quote_at > 0) warn_open_quote(st, st.conv.open_quote_at - 1);
    st.conv.open_quote_at = 0;
  };
  try {
    compile(cc);
    warn_of_open_quote();
    if (!st.host.control.projects_stopped) warnings.check_statements();
  } catch (...) {
    warn_of_open_quote();
    const CaughtError e = current_error();
    compile_error(cc, e.number, e.description);
  }
}

}  // namespace morvane

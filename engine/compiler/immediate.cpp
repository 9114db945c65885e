// Immediate actions, met by the compiler's reading primitives wherever blanks
// are skipped. The mark followed by a cluster runs it at once as a program
// statement or, when the program interpreter declines it, as a command; the
// mark followed by "program" compiles the statements up to "end_program" into
// action records of the newest event statement; the mark standing alone ends
// the schema and, when the engine was compiling its first text, queues the
// events that start the conversion of the rest of that text.
// Tested in immediate_test.cpp.
#include "engine/compiler/immediate.h"

#include "engine/base/errors.h"
#include "engine/model/listings.h"
#include "engine/model/engine_state.h"
#include "engine/base/limits.h"
#include "engine/model/cluster.h"
#include "engine/program/operands.h"
#include "engine/program/program.h"
#include "engine/program/variables.h"
#include "engine/model/queue_ops.h"
#include "engine/compiler/commands.h"
#include "engine/compiler/reader.h"
#include "engine/diagnostics/diagnostic_sink.h"
#include "engine/compiler/schema_warnings.h"

namespace morvane {

namespace {

/// Clears the immediate start however the action ends, so that an include
/// at convert time always inserts at the position.
struct ImmediateStart {
  EngineState& st;
  explicit ImmediateStart(EngineState& s) : st(s) { st.conv.include.immediate_start = st.conv.position; }
  ~ImmediateStart() { st.conv.include.immediate_start = 0; }
  ImmediateStart(const ImmediateStart&) = delete;
  ImmediateStart& operator=(const ImmediateStart&) = delete;
};

/// The end-of-schema mark. When the first text is being compiled (the nest
/// still stands in "-schema"), the rest of it is converted as a text of its
/// own: its beginning events are queued, "bop" on top so that it runs first.
bool end_of_schema(EngineState& st) {
  if (st.host.control.debug) list_event(st, st.schema.tables().event_count);
  if (!st.host.control.text_terminated && st.conv.nest.depth > 1 && st.conv.nest.top() == kStateSchema) {
    append_event(st, GetVariable(st, u"p_extension"), u"bot");
    if (!GetVariable(st, u"p_local_path").empty()) append_event(st, GetVariable(st, u"p_parent"), u"bof");
    append_event(st, GetVariable(st, u"p_file"), u"bop");
    st.conv.run.project_events = true;
  }
  return true;
}

/// Appends the record of one program-block statement to the newest event
/// statement: the form of the bare action ..name with a fourth part.
void append_program_record(EngineState& st, const Cluster& c) {
  SchemaTables& t = st.schema.edit_tables();
  if (t.event_count < 1 || t.event_count >= static_cast<int32_t>(t.events.size()))
    raise_engine_error(u"Program block outside of any event statement.");
  ActionRecord r;
  r.op = st.schema.alphabet().action_mark;
  r.part2 = u"p";
  r.part3 = c.parts[1];
  if (c.count >= 2) {
    r.part4 = c.parts[2];
    r.qual4 = c.kinds[2];
  }
  if (t.actions.empty()) t.actions.emplace_back();  // slot 0 is never used
  t.actions.push_back(std::move(r));
  const int32_t n = static_cast<int32_t>(t.actions.size()) - 1;
  EventStatement& e = t.events[t.event_count];
  if (e.first_action == 0) e.first_action = n;
  e.last_action = n;
}

/// A program block: statements up to "end_program" become action records.
/// Returns true when a stop ends it early.
bool program_block(EngineState& st) {
  for (;;) {
    if (!step_gate(st)) return true;
    if (SkipToSignificant(st).empty()) raise_engine_error(u"Unexpectable action-program end.");
    const int32_t before = st.conv.position;
    const Cluster c = ReadCluster(st);
    if (st.conv.position == before)  // a cluster reader that cannot read on must not hang the compiler
      raise_engine_error(u"Unreadable program statement at position " + num(before) + u".");
    st.conv.step_text = u"Parsing command" + c.parts[1] + u" in program block. ";
    if (c.parts[1] == u"end_program") return false;
    append_program_record(st, c);
  }
}

}  // namespace

bool proc_Immediate(EngineState& st) {
  ImmediateStart mark(st);
  SchemaFaultScope fault;
  note_schema_fault(st.conv.position);
  st.conv.position += 1;
  const Cluster c = ReadCluster(st);
  if (c.count == 0) return end_of_schema(st);

  st.conv.step_text = u"Parsing immediate action: " + c.parts[1];
  if (c.parts[1] == u"program") {
    if (program_block(st)) return true;
  } else {
    const Text name = c.kinds[1] == u"V" ? EvaluateOperand(st, c.parts[1]) : c.parts[1];
    Text parameter = c.parts[2];
    Text kind = c.kinds[2];
    if (kind == u"V") {
      parameter = EvaluateOperand(st, parameter);
      kind = u"P";
    }
    if (!proc_Program(st, name, parameter, kind) && !RunCommand(st, name, parameter, kind))
      warn_unknown_command(st, name, schema_fault());
  }
  return st.host.control.text_terminated;
}

}  // namespace morvane

// Calls from the runtime into stages built alongside it (see pending_calls.h).
// TODO: each fallback here goes away with its wrapper once the callee lands.
#include "engine/runtime/pending_calls.h"

#include "engine/object/engine_state.h"

namespace morvane::pending {

// When ::morvane::clear_queue resolves to a function the call is forwarded; otherwise the fallback
// empties the queue by setting its count to 0 and clearing the pop mode, leaving the slots
// allocated for reuse.
void clear_queue(EngineState& st) {
  if (::morvane::clear_queue) return ::morvane::clear_queue(st);
  st.queue.count = 0;
  st.queue.mode.clear();
}

// The fallback clears the mode and resets the conversion state before emptying the queue through
// pending::clear_queue, so the real clear_queue is still preferred when it is present.
void reset_queue(EngineState& st) {
  if (::morvane::reset_queue) return ::morvane::reset_queue(st);
  st.queue.mode.clear();
  st.conv.reset();
  pending::clear_queue(st);
}

void insert_event_at_bottom(EngineState& st, const Text& text, const Text& type) {
  // There is no fallback here: when the function is absent, missing is called with its name.
  if (!::morvane::insert_event_at_bottom) missing(u"insert_event_at_bottom");
  ::morvane::insert_event_at_bottom(st, text, type);
}

void report_caught_error(EngineState& st, int number, const Text& description, const Text& detail,
                         const Text& procedure) {
  if (::morvane::report_caught_error)
    return ::morvane::report_caught_error(st, number, description, detail, procedure);
  // The fallback always terminates the text, stops projects for every number except kTextError,
  // and prints the number and description.
  st.control.text_terminated = true;
  if (number != kTextError) st.control.projects_stopped = true;
  print_block(st, u"E x c e p t i o n :   " + num(number) + u" " + description);
}

void report_error(EngineState& st, int number, const Text& description, const Text& detail,
                  const Text& procedure) {
  if (::morvane::report_error) return ::morvane::report_error(st, number, description, detail, procedure);
  st.control.text_terminated = true;
  if (number != kTextError) st.control.projects_stopped = true;
  print_block(st, u"E x c e p t i o n :   " + num(number) + u" " + description);
}

// The fallback serves only the names "token" and "type" from the current token; any other name
// reads as an empty Text.
Text get_variable(EngineState& st, const Text& name) {
  if (::morvane::GetVariable) return ::morvane::GetVariable(st, name);
  if (name == u"token") return st.token.token;
  if (name == u"type") return st.token.type;
  return Text();
}

void set_variable(EngineState& st, const Text& name, const Text& value) {
  if (::morvane::SetVariable) return ::morvane::SetVariable(st, name, value);
  // The fallback writes only "token" or "type"; any other name goes to missing under the name
  // "SetVariable".
  if (name == u"token") st.token.token = value;
  else if (name == u"type") st.token.type = value;
  else missing(u"SetVariable");
}

void set_variable_by_index(EngineState& st, int32_t index, const Text& value) {
  if (!::morvane::SetVariableByIndex) missing(u"SetVariableByIndex");
  ::morvane::SetVariableByIndex(st, index, value);
}

int32_t variable_index_for_stream(EngineState& st, const Text& name) {
  if (!::morvane::VariableIndexForStream) missing(u"VariableIndexForStream");
  return ::morvane::VariableIndexForStream(st, name);
}

Text variable_name_by_index(EngineState& st, int32_t index) {
  // Without the real lookup the index's own number stands in as the name, so index 7 reads as "7".
  return ::morvane::VariableNameByIndex ? ::morvane::VariableNameByIndex(st, index) : num(index);
}

int32_t existing_variable_index(EngineState& st, const Text& name) {
  // Both functions are required, because the name is normalised before the index is looked up
  // without creating a variable.
  if (!::morvane::VarIndexNotCreate || !::morvane::NormalizeVariableName) missing(u"VarIndexNotCreate");
  return ::morvane::VarIndexNotCreate(st, ::morvane::NormalizeVariableName(st, name));
}

void append_to_streams(EngineState& st, const Text& text) {
  if (!::morvane::AppendToStreams) missing(u"AppendToStreams");
  ::morvane::AppendToStreams(st, text);
}

}  // namespace morvane::pending

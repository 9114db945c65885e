// The command processor. A command is a name and a parameter; the name picks
// an option, a switch or a stream/file command. Option names match exactly;
// file and stream keywords match on their upper-cased first characters.
// The same processor serves immediate actions while a schema is compiled and
// program statements while a text is converted. Tested in commands_test.cpp.
#include "engine/schema/commands.h"

#include <unordered_map>

#include "engine/diagnostics/errors.h"
#include "engine/diagnostics/output.h"
#include "engine/object/engine_state.h"

namespace morvane {

namespace {

/// The option and switch commands, matched exactly by name.
enum class Option {
  // The enum has fewer members than option_table has keys: every schema-alphabet name maps to
  // alphabet_entry, both end and end_text map to end_text, and both help and ? map to help.
  output_case,
  indent,
  tokens_case_sensetive,
  percept,
  recongnize_strings,
  recognize_vb_strings,
  each_char_is_separator,
  skip_project,
  separators_are_global,
  no_change_outside_result,
  native_separators,
  recognize_numbers,
  word_case_sensetive,
  keyword_case_sensetive,
  make_indent_at_each_state,
  separator_case_sensetive,
  tz_strip_qmarks,
  tz_word_case,
  tz_separator_case,
  tz_keyword_case,
  tz_string_case,
  tz_id_case,
  tz_conv_str,
  output_text_to_console,
  // Stands for all the alphabet names at once, which is why run_option passes the command name on
  // to set_alphabet_entry. SALPH_ClusterSeparator has no key in the table and no prefix match in
  // RunCommand, so RunCommand returns false for it.
  alphabet_entry,
  save_file_mode,
  block_html_encoding,
  clear_global_queue,
  restart_project,
  suspend,
  debug,
  ddebug,
  pdebug,
  end_text,
  stop,
  help,
};

// The table is built once, on the first call, as a function-local static. Lookups use
// unordered_map::find, so names match exactly and with case: Debug and DEBUG miss, and so does
// help with a trailing space.
const std::unordered_map<Text, Option>& option_table() {
  static const std::unordered_map<Text, Option> table = {
      {u"output_case", Option::output_case},
      {u"indent", Option::indent},
      {u"tokens_case_sensetive", Option::tokens_case_sensetive},
      {u"percept", Option::percept},
      {u"recongnize_strings", Option::recongnize_strings},
      {u"recognize_vb_strings", Option::recognize_vb_strings},
      {u"each_char_is_separator", Option::each_char_is_separator},
      {u"skip_project", Option::skip_project},
      {u"separators_are_global", Option::separators_are_global},
      {u"no_change_outside_result", Option::no_change_outside_result},
      {u"native_separators", Option::native_separators},
      {u"recognize_numbers", Option::recognize_numbers},
      {u"word_case_sensetive", Option::word_case_sensetive},
      {u"keyword_case_sensetive", Option::keyword_case_sensetive},
      {u"make_indent_at_each_state", Option::make_indent_at_each_state},
      {u"separator_case_sensetive", Option::separator_case_sensetive},
      {u"tz_strip_qmarks", Option::tz_strip_qmarks},
      {u"tz_word_case", Option::tz_word_case},
      {u"tz_separator_case", Option::tz_separator_case},
      {u"tz_keyword_case", Option::tz_keyword_case},
      {u"tz_string_case", Option::tz_string_case},
      {u"tz_id_case", Option::tz_id_case},
      {u"tz_conv_str", Option::tz_conv_str},
      {u"output_text_to_console", Option::output_text_to_console},
      {u"SALPH_StateEsc", Option::alphabet_entry},
      {u"SALPH_ShiftUp", Option::alphabet_entry},
      {u"SALPH_ShiftDown", Option::alphabet_entry},
      {u"SALPH_Event", Option::alphabet_entry},
      {u"SALPH_Late_Event", Option::alphabet_entry},
      {u"SALPH_Immidiate", Option::alphabet_entry},
      {u"SALPH_Action", Option::alphabet_entry},
      {u"SALPH_Comment", Option::alphabet_entry},
      {u"ALPH_Variable", Option::alphabet_entry},
      {u"ALPH_EscInText", Option::alphabet_entry},
      {u"ALPH_TextStringEsc", Option::alphabet_entry},
      {u"save_file_mode", Option::save_file_mode},
      {u"block_html_encoding", Option::block_html_encoding},
      {u"clear_global_queue", Option::clear_global_queue},
      {u"restart_project", Option::restart_project},
      {u"suspend", Option::suspend},
      {u"debug", Option::debug},
      {u"ddebug", Option::ddebug},
      {u"pdebug", Option::pdebug},
      {u"end", Option::end_text},
      {u"end_text", Option::end_text},
      {u"stop", Option::stop},
      {u"help", Option::help},
      {u"?", Option::help},
  };
  return table;
}

/// A boolean parameter: empty, or starting with T, Y or 1 (any case), is True.
bool boolean_parameter(const Text& parameter) {
  // A bare switch with no parameter turns its flag on, so debug on its own means debug.True.
  if (parameter.empty()) return true;
  // Only the first character is read. Yes, yak and 1x all give true; False, N, 0 and x give false.
  const char16_t c = upper_char(parameter[0]);
  return c == u'T' || c == u'Y' || c == u'1';
}

/// The first n characters of name, upper-cased (fewer when name is shorter).
Text keyword(const Text& name, size_t n) { return upper(TextView(name).substr(0, n)); }

// ---- stream and file commands (wired to the file layer below) ----
void set_alphabet_entry(EngineState&, const Text&, const Text&) {}
void clear_global_queue(EngineState&) {}
void put_command(EngineState&, const Text&, const Text&, const Text&) {}
void include_command(EngineState&, const Text&, const Text&) {}
void save_command(EngineState&, const Text&, const Text&, const Text&) {}
void make_folder_command(EngineState&, const Text&, const Text&) {}
void read_command(EngineState&, const Text&, const Text&, const Text&, bool) {}
void close_command(EngineState&, const Text&) {}
void open_command(EngineState&, const Text&, const Text&, const Text&) {}
void open_file_len_command(EngineState&, const Text&) {}

// Every case ends in return, so each command changes one spot of state: st.options for tokenizer
// and output options, st.run for project switches, st.control for debug and stop flags. Other
// options only call a helper.
void run_option(EngineState& st, Option option, const Text& name, const Text& parameter) {
  EngineOptions& o = st.options;
  // Parsing waits until a case calls flag(), so text options such as output_case never run the
  // boolean rule on their parameter.
  const auto flag = [&] { return boolean_parameter(parameter); };
  switch (option) {
    // The case options store their parameter upper-cased without checking it, so u becomes U and
    // up becomes UP.
    case Option::output_case: o.output_case = upper(parameter); return;
    case Option::indent:
      // The indent is kept exactly as written, tabs and an empty value included. The tests show
      // the INDENT CONSTANT line appears only while debug is on.
      st.indent = parameter;
      debug_line(st, u"INDENT CONSTANT=" + parameter + u"<END OF INDENT CONSTANT>");
      return;
    case Option::tokens_case_sensetive:
      // Sets all three case switches to one value. A later single switch can override one of them:
      // tokens_case_sensetive followed by word_case_sensetive.n gives F, T, T.
      o.word_case_sensetive = o.keyword_case_sensetive = o.separator_case_sensetive = flag();
      return;
    // The raw parameter goes to ApplyPercept. The tests show vbscript stored as VBSCRIPT, while an
    // unknown value such as Basic leaves the GENERIC preset in place.
    case Option::percept: ApplyPercept(st, parameter); return;
    case Option::recongnize_strings: o.recongnize_strings = flag(); return;
    case Option::recognize_vb_strings: o.recognize_vb_strings = flag(); return;
    case Option::each_char_is_separator: o.each_char_is_separator = flag(); return;
    case Option::skip_project: st.run.skip_project = flag(); return;
    case Option::separators_are_global: o.separators_are_global = flag(); return;
    case Option::no_change_outside_result: o.no_change_outside_result = flag(); return;
    case Option::native_separators: o.native_separators = flag(); return;
    case Option::recognize_numbers: o.recognize_numbers = flag(); return;
    case Option::word_case_sensetive: o.word_case_sensetive = flag(); return;
    case Option::keyword_case_sensetive: o.keyword_case_sensetive = flag(); return;
    case Option::make_indent_at_each_state: o.make_indent_at_each_state = flag(); return;
    case Option::separator_case_sensetive: o.separator_case_sensetive = flag(); return;
    case Option::tz_strip_qmarks: o.tz_strip_qmarks = flag(); return;
    case Option::tz_word_case: o.tz_word_case = upper(parameter); return;
    case Option::tz_separator_case: o.tz_separator_case = upper(parameter); return;
    case Option::tz_keyword_case: o.tz_keyword_case = upper(parameter); return;
    case Option::tz_string_case: o.tz_string_case = upper(parameter); return;
    case Option::tz_id_case: o.tz_id_case = upper(parameter); return;
    case Option::tz_conv_str: o.tz_conv_str = upper(parameter); return;
    case Option::output_text_to_console: o.output_text_to_console = flag(); return;
    case Option::alphabet_entry: set_alphabet_entry(st, name, parameter); return;
    case Option::save_file_mode: st.run.save_file_mode = flag(); return;
    case Option::block_html_encoding: st.run.block_html_encoding = flag(); return;
    case Option::clear_global_queue: clear_global_queue(st); return;
    // The parameter is ignored, so restart_project.N still requests a restart.
    case Option::restart_project: st.run.restart_project = true; return;
    case Option::suspend: st.control.suspend = flag(); return;
    case Option::debug: st.control.debug = flag(); return;
    // A true ddebug also turns debug on. A false one leaves debug as it was, so ddebug.0 never
    // switches debug off.
    case Option::ddebug:
      st.control.ddebug = flag();
      if (st.control.ddebug) st.control.debug = true;
      return;
    // pdebug follows the same one-way rule as ddebug.
    case Option::pdebug:
      st.control.pdebug = flag();
      if (st.control.pdebug) st.control.debug = true;
      return;
    // The parameter is ignored, so end_text.N still ends the text.
    case Option::end_text: st.control.text_terminated = true; return;
    // stop ends the current text and also stops projects. end only ends the text.
    case Option::stop:
      st.control.projects_stopped = true;
      st.control.text_terminated = true;
      return;
    case Option::help: PrintRunTimeHelp(st); return;
  }
}


}  // namespace

// Returns true when name matched some command and false otherwise, leaving the caller to decide
// what to do. The order of checks matters. A PUT$ prefix comes first. Exact option names come
// next, so save_file_mode reaches its switch before the SAVE prefix could send it to save_command.
// The file keywords come last. kind is handed through to the stream and file commands.
bool RunCommand(EngineState& st, const Text& name, const Text& parameter, const Text& kind) {
  if (keyword(name, 4) == u"PUT$") {
    put_command(st, name, parameter, kind);
    return true;
  }
  const auto& table = option_table();
  if (auto it = table.find(name); it != table.end()) {
    run_option(st, it->second, name, parameter);
    return true;
  }
  // The prefix is upper-cased, so incl, Include_x and INCLUDE all reach include_command. A name
  // shorter than four characters yields a shorter key: rea becomes REA, which matches nothing.
  const Text k4 = keyword(name, 4);
  if (k4 == u"INCL") { include_command(st, parameter, kind); return true; }
  if (k4 == u"SAVE") { save_command(st, name, parameter, kind); return true; }
  if (k4 == u"MKDI") { make_folder_command(st, parameter, kind); return true; }
  // READ and FLEN share one handler. The last argument is true only for FLEN.
  if (k4 == u"READ" || k4 == u"FLEN") { read_command(st, name, parameter, kind, k4 == u"FLEN"); return true; }
  // Five characters are needed because CLOSE, OPEN$ and OLEN$ cannot be told apart from other
  // names by four.
  const Text k5 = keyword(name, 5);
  if (k5 == u"CLOSE") { close_command(st, name); return true; }
  // Three spellings share open_command. The name goes along so the handler can see which one was
  // used.
  if (k5 == u"ROPEN" || k5 == u"OPEN$" || k5 == u"WOPEN") { open_command(st, name, parameter, kind); return true; }
  if (k5 == u"OLEN$") { open_file_len_command(st, name); return true; }
  return false;
}

// Defaults are restored first and the GENERIC percept is applied after them, so the preset's
// settings are not wiped by the reset. The indent becomes three spaces, which the default help
// shows.
void InitOptions(EngineState& st) {
  st.options = EngineOptions{};
  st.indent = u"   ";
  ApplyPercept(st, u"GENERIC");
}

}  // namespace morvane

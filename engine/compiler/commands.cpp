// The command processor. A command is a name and a parameter; the name picks
// an option, a switch or a stream/file command. Option names match exactly;
// file and stream keywords match on their upper-cased first characters.
// The same processor serves immediate actions while a schema is compiled and
// program statements while a text is converted. Tested in commands_test.cpp.
#include "engine/compiler/commands.h"

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "engine/base/errors.h"
#include "engine/model/output.h"
#include "engine/model/engine_state.h"
#include "engine/base/limits.h"
#include "engine/program/variables.h"
#include "engine/model/queue_ops.h"
#include "engine/model/alphabet.h"
#include "files/confined_files.h"
#include "files/file_ops.h"
#include "files/paths.h"
#include "engine/model/run_result_root.h"
#include "morvane/disk_variables.h"

namespace morvane {

namespace {

/// The option and switch commands, matched exactly by name.
enum class Option {
  output_case,
  indent,
  tokens_case_sensitive,
  percept,
  recognize_strings,
  recognize_vb_strings,
  each_char_is_separator,
  skip_project,
  separators_are_global,
  no_change_outside_result,
  native_separators,
  recognize_numbers,
  word_case_sensitive,
  keyword_case_sensitive,
  make_indent_at_each_state,
  separator_case_sensitive,
  tz_strip_qmarks,
  tz_word_case,
  tz_separator_case,
  tz_keyword_case,
  tz_string_case,
  tz_id_case,
  tz_conv_str,
  output_text_to_console,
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

const std::unordered_map<Text, Option>& option_table() {
  static const std::unordered_map<Text, Option> table = {
      {u"output_case", Option::output_case},
      {u"indent", Option::indent},
      {u"tokens_case_sensetive", Option::tokens_case_sensitive},
      {u"percept", Option::percept},
      {u"recongnize_strings", Option::recognize_strings},
      {u"recognize_vb_strings", Option::recognize_vb_strings},
      {u"each_char_is_separator", Option::each_char_is_separator},
      {u"skip_project", Option::skip_project},
      {u"separators_are_global", Option::separators_are_global},
      {u"no_change_outside_result", Option::no_change_outside_result},
      {u"native_separators", Option::native_separators},
      {u"recognize_numbers", Option::recognize_numbers},
      {u"word_case_sensetive", Option::word_case_sensitive},
      {u"keyword_case_sensetive", Option::keyword_case_sensitive},
      {u"make_indent_at_each_state", Option::make_indent_at_each_state},
      {u"separator_case_sensetive", Option::separator_case_sensitive},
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

/// Correct spellings of the listed option names that are misspelt; each runs
/// the listed option. The run-time help keeps the listed names.
const std::unordered_map<Text, Text>& alias_table() {
  static const std::unordered_map<Text, Text> table = {
      {u"tokens_case_sensitive", u"tokens_case_sensetive"},
      {u"recognize_strings", u"recongnize_strings"},
      {u"word_case_sensitive", u"word_case_sensetive"},
      {u"keyword_case_sensitive", u"keyword_case_sensetive"},
      {u"separator_case_sensitive", u"separator_case_sensetive"},
      {u"SALPH_Immediate", u"SALPH_Immidiate"},
  };
  return table;
}

/// A boolean parameter: empty, or starting with T, Y or 1 (any case), is True.
bool boolean_parameter(const Text& parameter) {
  if (parameter.empty()) return true;
  const char16_t c = upper_char(parameter[0]);
  return c == u'T' || c == u'Y' || c == u'1';
}

/// The first n characters of name, upper-cased (fewer when name is shorter).
Text keyword(const Text& name, size_t n) { return upper(TextView(name).substr(0, n)); }

// ---- Folders of the current unit ----

/// The folder relative read paths are joined under.
Text source_folder(const EngineState& st) { return JoinPath(st.conv.run.umbrella, st.conv.run.sub_path); }
/// The folder relative write paths are joined under.
Text result_folder(const EngineState& st) { return JoinPath(st.conv.run.destination, st.conv.run.sub_path); }
/// Every write of a command must stay beneath this folder.
const Text& result_root(const EngineState& st) { return st.conv.run.destination; }

bool is_absolute(const Text& path) { return !path.empty() && path[0] == u'/'; }

/// A path to read: absolute as written, else under the current source folder.
/// Without a source folder (a screen text with no folder) the path stays as written.
Text read_path(const EngineState& st, const Text& path) {
  if (is_absolute(path)) return path;
  const Text folder = source_folder(st);
  return folder.empty() ? path : JoinPath(folder, path);
}

/// File writes of commands act only while results are being saved.
/// A read of a path that cannot name a file as it stands (a U+0000 would cut it
/// short) is refused with the scope message: true when it may go on.
bool readable_name(EngineState& st, const Text& path) {
  if (usable_as_path(path, st.host.codec)) return true;
  writeln(st, scope_message(result_root(st), path));
  return false;
}

bool write_gate_open(const EngineState& st) { return st.conv.run.save_to_disk == u"Y" && st.conv.run.save_file_mode; }

/// The value parameter of file and stream commands: a bare parameter names a
/// variable (empty: `token`) unless it begins with a digit; any other kind is literal.
Text value_parameter(EngineState& st, const Text& parameter, const Text& kind) {
  if (kind != u"p") return parameter;
  if (parameter.empty()) return GetVariable(st, u"token");
  if (parameter[0] >= u'0' && parameter[0] <= u'9') return parameter;
  return GetVariable(st, parameter);
}

/// The variable named after "$" in a name like READ$var, or `fallback`.
Text variable_after_keyword(const Text& name, const Text& fallback) {
  return name.size() >= 5 && name[4] == u'$' ? name.substr(5) : fallback;
}

Disk_variables& disk(EngineState& st) {
  if (!st.host.disk) st.host.disk = std::make_shared<Disk_variables>();
  return *st.host.disk;
}

/// A write target for SAVE and MKDI: empty when nothing may be written. With
/// confinement on but no result root, the write is refused with the scope message.
Text write_target(EngineState& st, const Text& parameter) {
  Text path;
  if (is_absolute(parameter)) {
    path = parameter;
  } else {
    const Text folder = result_folder(st);
    if (folder.empty()) return Text();
    path = JoinPath(folder, parameter);
  }
  if (st.schema.options().no_change_outside_result && result_root(st).empty()) {
    writeln(st, CheckUnitInScope(result_root(st), path));
    count_failed_write(st);
    return Text();
  }
  return path;
}

// ---- The stream and file commands ----

/// PUT$dv: writes the value into the disk variable dv (position and length may follow).
void put_command(EngineState& st, const Text& name, const Text& parameter, const Text& kind) {
  Text value = value_parameter(st, parameter, kind);
  if (value.empty()) return;
  try {
    disk(st).PutVar(name.substr(4), value);
  } catch (...) {
    count_failed_write(st);
    throw;
  }
}

/// INCL: replaces the running immediate action (or inserts at the position, at
/// convert time) by the content of a file. Nested includes are bounded, so a
/// file that includes itself ends in an error instead of growing forever.
void include_command(EngineState& st, const Text& parameter, const Text& kind) {
  const Text path = read_path(st, value_parameter(st, parameter, kind));
  std::vector<Text>& read = st.conv.included_files;
  if (std::find(read.begin(), read.end(), path) == read.end()) read.push_back(path);
  const Text content = readable_name(st, path) ? ReadFileIfExists(path, st.host.codec) : Text();
  IncludeState& o = st.conv.include;
  Text& text = st.conv.current_text;
  const int64_t start = o.immediate_start > 0 ? o.immediate_start : st.conv.position;
  const size_t keep = static_cast<size_t>(std::clamp<int64_t>(start - 1, 0, static_cast<int64_t>(text.size())));
  const size_t resume = static_cast<size_t>(std::clamp<int64_t>(
      int64_t{st.conv.position} - 1, static_cast<int64_t>(keep), static_cast<int64_t>(text.size())));

  if (static_cast<int64_t>(text.size()) != o.text_length) {  // another text: start afresh
    o.depth = 0;
    o.end = 0;
  }
  const bool nested = start < o.end;
  if (!nested) o.depth = 0;
  if (++o.depth > kMaxIncludeDepth) {
    o.depth = 0;
    o.end = 0;
    o.immediate_start = 0;
    raise_engine_error(u"attempted to go out of nested include limit " + num(kMaxIncludeDepth) + CRLF +
                       u"when including file: " + path);
  }

  Text next;
  next.reserve(keep + content.size() + (text.size() - resume));
  next.append(text, 0, keep).append(content).append(text, resume, Text::npos);
  const int64_t removed = static_cast<int64_t>(resume - keep);
  const int64_t inserted_end = start + static_cast<int64_t>(content.size());
  const int64_t shifted_end = int64_t{o.end} + static_cast<int64_t>(content.size()) - removed;
  o.end = static_cast<int32_t>(nested ? std::max(shifted_end, inserted_end) : inserted_end);
  text = std::move(next);
  st.conv.position = static_cast<int32_t>(start);
  o.immediate_start = 0;
  o.text_length = static_cast<int64_t>(text.size());
}

/// SAVE or SAVE$var: writes a variable (default `out`) to a file under the result folder.
void save_command(EngineState& st, const Text& name, const Text& parameter) {
  if (!write_gate_open(st)) return;
  const Text content = GetVariable(st, variable_after_keyword(name, u"out"));
  const Text path = write_target(st, parameter);
  if (path.empty()) return;
  Text message;
  if (st.schema.options().no_change_outside_result) {
    const ResultRoot* root = open_result_root(st);
    message = root ? SaveFileBeneath(*root, path, content, st.host.codec) : scope_message(result_root(st), path);
  } else if (!usable_as_path(path, st.host.codec)) {
    message = scope_message(result_root(st), path);
  } else {
    message = SaveFile(path, content, result_root(st), false, st.host.codec);
  }
  if (!message.empty()) {
    writeln(st, message);
    count_failed_write(st);
  }
}

/// MKDI: makes a folder under the result folder.
void make_folder_command(EngineState& st, const Text& parameter) {
  if (!write_gate_open(st)) return;
  const Text path = write_target(st, parameter);
  if (path.empty()) return;
  Text message;
  if (st.schema.options().no_change_outside_result) {
    const ResultRoot* root = open_result_root(st);
    message = root ? MakeFolderBeneath(*root, path) : scope_message(result_root(st), path);
  } else if (!usable_as_path(path, st.host.codec)) {
    message = scope_message(result_root(st), path);
  } else {
    message = MakeFolderInScope(path, result_root(st), false);
  }
  if (!message.empty()) {
    writeln(st, message);
    count_failed_write(st);
  }
}

/// The length of a file in bytes; a missing file raises the file error.
Text file_length(const Text& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(std::filesystem::path(to_utf8(path)), ec);
  if (ec) throw error_from_errno(ec.value(), path);
  return num(static_cast<long long>(size));
}

/// READ[$var] reads a whole file into var (default `in`); FLEN[$var] stores its
/// length in bytes into var (default `token`).
void read_command(EngineState& st, const Text& name, const Text& parameter, const Text& kind, bool length_only) {
  const Text path = read_path(st, value_parameter(st, parameter, kind));
  if (!readable_name(st, path)) return;
  const Text variable = variable_after_keyword(name, length_only ? u"token" : u"in");
  SetVariable(st, variable, length_only ? file_length(path) : read_f(path, st.host.codec));
}

/// CLOSE$dv: closes the disk variable named from the seventh character on.
void close_command(EngineState& st, const Text& name) {
  disk(st).CloseVariable(name.size() > 6 ? name.substr(6) : Text());
}

/// ROPEN$dv, OPEN$dv, WOPEN$dv: opens a disk variable for reading, reading and
/// writing, or writing. Writes need the open gate and, when confined, a target
/// inside the result root; a refused write opens a dropping ("P") or reading variable.
void open_command(EngineState& st, const Text& name, const Text& parameter, const Text& kind) {
  Text path = value_parameter(st, parameter, kind);
  const size_t dollar = name.find(u'$');
  if (dollar == Text::npos) return;
  const Text variable = name.substr(dollar + 1);
  Text mode(1, upper_char(name[0]));
  if (!is_absolute(path)) {
    const Text folder = mode == u"R" ? source_folder(st) : result_folder(st);
    if (folder.empty()) return;
    path = JoinPath(folder, path);
  }
  const Text refused_mode = mode == u"W" ? u"P" : u"R";
  if (mode == u"R" && !readable_name(st, path)) return;
  if (mode == u"O" && !readable_name(st, path)) {
    count_failed_write(st);  // a write refused, as well as a read
    return;
  }
  if ((mode == u"W" || mode == u"O") && !write_gate_open(st)) mode = refused_mode;
  if (mode == u"W" || mode == u"O") {
    Text message;
    int fd = -1;
    if (st.schema.options().no_change_outside_result) {
      // The file is opened beneath the result root, so no link leads it out.
      const ResultRoot* root = open_result_root(st);
      message = root ? CheckUnitBeneath(*root, path, st.host.codec) : scope_message(result_root(st), path);
      if (message.empty()) {
        fd = OpenFileBeneath(*root, path, mode == u"W" ? O_WRONLY | O_CREAT | O_TRUNC : O_RDWR | O_CREAT);
        if (fd < 0 && is_escape_error(-fd)) message = scope_message(result_root(st), path);
      }
    } else if (!usable_as_path(path, st.host.codec)) {
      message = scope_message(result_root(st), path);
    }
    if (!message.empty()) {
      writeln(st, message);
      count_failed_write(st);
      mode = refused_mode;
    } else if (st.schema.options().no_change_outside_result) {
      if (fd < 0) count_failed_write(st);
      disk(st).OpenVariableOnFile(variable, path, mode, fd);
      return;
    }
  }
  try {
    disk(st).OpenVariable(variable, path, mode);
  } catch (...) {
    if (mode == u"W" || mode == u"O") count_failed_write(st);
    throw;
  }
}

/// OLEN$name,var: stores the length of a disk variable's file into a schema variable.
void open_file_len_command(EngineState& st, const Text& name) {
  disk(st).OpenFileLen(name.size() > 5 ? name.substr(5) : Text());
}

void set_alphabet_entry(EngineState& st, const Text& name, const Text& text) { SetAlphabetEntry(st, name, text); }
void clear_global_queue(EngineState& st) { clear_queue(st); }

/// Sets an option of the schema's option table in `o`; false for the commands
/// that are not such options.
bool set_schema_option(EngineOptions& o, Option option, const Text& parameter) {
  const auto flag = [&] { return boolean_parameter(parameter); };
  switch (option) {
    case Option::output_case: o.output_case = upper(parameter); return true;
    case Option::tokens_case_sensitive:
      o.word_case_sensitive = o.keyword_case_sensitive = o.separator_case_sensitive = flag();
      return true;
    case Option::recognize_strings: o.recognize_strings = flag(); return true;
    case Option::recognize_vb_strings: o.recognize_vb_strings = flag(); return true;
    case Option::each_char_is_separator: o.each_char_is_separator = flag(); return true;
    case Option::separators_are_global: o.separators_are_global = flag(); return true;
    case Option::no_change_outside_result: o.no_change_outside_result = flag(); return true;
    case Option::native_separators: o.native_separators = flag(); return true;
    case Option::recognize_numbers: o.recognize_numbers = flag(); return true;
    case Option::word_case_sensitive: o.word_case_sensitive = flag(); return true;
    case Option::keyword_case_sensitive: o.keyword_case_sensitive = flag(); return true;
    case Option::make_indent_at_each_state: o.make_indent_at_each_state = flag(); return true;
    case Option::separator_case_sensitive: o.separator_case_sensitive = flag(); return true;
    case Option::tz_strip_qmarks: o.tz_strip_qmarks = flag(); return true;
    case Option::tz_word_case: o.tz_word_case = upper(parameter); return true;
    case Option::tz_separator_case: o.tz_separator_case = upper(parameter); return true;
    case Option::tz_keyword_case: o.tz_keyword_case = upper(parameter); return true;
    case Option::tz_string_case: o.tz_string_case = upper(parameter); return true;
    case Option::tz_id_case: o.tz_id_case = upper(parameter); return true;
    case Option::tz_conv_str: o.tz_conv_str = upper(parameter); return true;
    case Option::output_text_to_console: o.output_text_to_console = flag(); return true;
    default: return false;
  }
}

void run_option(EngineState& st, Option option, const Text& name, const Text& parameter) {
  EngineOptions o = st.schema.options();
  if (set_schema_option(o, option, parameter)) {
    // Only a change moves the schema to a new version: a schema that sets an
    // option on every token keeps its indexes.
    if (!(o == st.schema.options())) st.schema.edit_options() = std::move(o);
    return;
  }
  const auto flag = [&] { return boolean_parameter(parameter); };
  switch (option) {
    case Option::indent:
      st.schema.set_indent(parameter);
      debug_line(st, u"INDENT CONSTANT=" + parameter + u"<END OF INDENT CONSTANT>");
      return;
    case Option::percept: ApplyPercept(st, parameter); return;
    case Option::skip_project: st.conv.run.skip_project = flag(); return;
    case Option::alphabet_entry: set_alphabet_entry(st, name, parameter); return;
    case Option::save_file_mode: st.conv.run.save_file_mode = flag(); return;
    case Option::block_html_encoding: st.conv.run.block_html_encoding = flag(); return;
    case Option::clear_global_queue: clear_global_queue(st); return;
    case Option::restart_project: st.conv.run.restart_project = true; return;
    case Option::suspend: st.host.control.suspend = flag(); return;
    case Option::debug: st.host.control.debug = flag(); return;
    case Option::ddebug:
      st.host.control.ddebug = flag();
      if (st.host.control.ddebug) st.host.control.debug = true;
      return;
    case Option::pdebug:
      st.host.control.pdebug = flag();
      if (st.host.control.pdebug) st.host.control.debug = true;
      return;
    case Option::end_text: st.host.control.text_terminated = true; return;
    case Option::stop:
      st.host.control.projects_stopped = true;
      st.host.control.text_terminated = true;
      return;
    case Option::help: PrintRunTimeHelp(st); return;
    default: return;
  }
}

}  // namespace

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
  if (auto alias = alias_table().find(name); alias != alias_table().end()) {
    run_option(st, table.at(alias->second), alias->second, parameter);
    return true;
  }
  const Text k4 = keyword(name, 4);
  if (k4 == u"INCL") {
    include_command(st, parameter, kind);
    return true;
  }
  if (k4 == u"SAVE") {
    save_command(st, name, parameter);
    return true;
  }
  if (k4 == u"MKDI") {
    make_folder_command(st, parameter);
    return true;
  }
  if (k4 == u"READ" || k4 == u"FLEN") {
    read_command(st, name, parameter, kind, k4 == u"FLEN");
    return true;
  }
  const Text k5 = keyword(name, 5);
  if (k5 == u"CLOSE") {
    close_command(st, name);
    return true;
  }
  if (k5 == u"ROPEN" || k5 == u"OPEN$" || k5 == u"WOPEN") {
    open_command(st, name, parameter, kind);
    return true;
  }
  if (k5 == u"OLEN$") {
    open_file_len_command(st, name);
    return true;
  }
  return false;
}

std::vector<CommandName> CommandNames() {
  std::vector<CommandName> names;
  for (const auto& [name, option] : option_table()) names.push_back({name, name});
  for (const auto& [alias, listed] : alias_table()) names.push_back({alias, listed});
  for (const char16_t* keyword :
       {u"PUT$", u"INCL", u"SAVE", u"MKDI", u"READ", u"FLEN", u"CLOSE$", u"ROPEN$", u"OPEN$", u"WOPEN$", u"OLEN$"})
    names.push_back({keyword, keyword});
  std::sort(names.begin(), names.end(), [](const CommandName& a, const CommandName& b) { return a.name < b.name; });
  return names;
}

void InitOptions(EngineState& st) {
  st.schema.edit_options() = EngineOptions{};
  st.conv.include = IncludeState{};
  st.schema.set_indent(u"   ");
  ApplyPercept(st, u"GENERIC");
}

}  // namespace morvane

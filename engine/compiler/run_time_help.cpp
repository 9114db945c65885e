// The run-time help: every command with the current value of its option, in
// a fixed order, one console line each. Tested in commands_test.cpp.
#include "engine/model/output.h"
#include "engine/model/engine_state.h"
#include "engine/compiler/commands.h"

namespace morvane {

namespace {

// Boolean values are shown as "True" or "False" on the help lines.
Text bool_text(bool b) { return b ? u"True" : u"False"; }

}  // namespace

// Writes every line through writeln, with the schema alphabet's cluster separator between each
// name and its value, so the help shows the separator that commands currently take. Control flags
// come first, then run parameters, compiler options, input-only commands and the alphabet marks,
// in a fixed order.
void PrintRunTimeHelp(EngineState& st) {
  // A copy taken at the start: every line of this call uses the separator as it was when the help
  // began.
  const Text s = st.schema.alphabet().cluster_separator;
  const EngineOptions& o = st.schema.options();
  const auto line = [&](const Text& t) { writeln(st, t); };
  // value and flag print name, separator and value; with ":" as the separator, flag(u"debug",
  // true) would print "debug:True".
  const auto value = [&](const char16_t* name, const Text& v) { line(name + s + v); };
  const auto flag = [&](const char16_t* name, bool v) { line(name + s + bool_text(v)); };

  // Two line ends go before the heading, and writeln adds another after it, so the heading stands
  // apart from earlier output.
  line(CRLF + CRLF + u"HELP. RUN-TIME AND COMPILE-TIME COMMANDS AND COMPILER CURRENT VALUES.");
  line(u"");
  line(Text(u"help") + u" or " + u"?" + u"  - sets help; no parameters; ");
  line(u"");
  line(u"Commands can have a parameter.");
  // The separator is printed in quotes, so a blank or an unusual separator can still be seen.
  line(u"\"" + s + u"\"" + u" separates command and parameter.");
  line(u"");

  flag(u"suspend", st.host.control.suspend);
  flag(u"debug", st.host.control.debug);
  // ddebug and pdebug are written out by hand so that an explanation can follow the value.
  line(u"ddebug" + s + bool_text(st.host.control.ddebug) + u"  - sets \"detailed debug\" and \"debug\";");
  line(u"pdebug" + s + bool_text(st.host.control.pdebug) + u"  - sets program debug;");
  flag(u"save_file_mode", st.conv.run.save_file_mode);
  flag(u"block_html_encoding", st.conv.run.block_html_encoding);

  // This command has no current value, so only its name and the separator are printed.
  line(u"clear_global_queue" + s);

  // The printed name is the command's name as the help lists it, spelled as it stands; it need not
  // match the option field's name.
  flag(u"recongnize_strings", o.recognize_strings);
  flag(u"recognize_vb_strings", o.recognize_vb_strings);
  value(u"output_case", o.output_case);

  // The indent goes between "current value=" and an end marker, so trailing blanks or line ends in
  // it stay visible.
  line(Text(u"indent") + u" - sets indent; current value=" + st.schema.indent() + u"<END OF INDENT CONSTANT>");

  flag(u"separators_are_global", o.separators_are_global);
  flag(u"skip_project", st.conv.run.skip_project);
  flag(u"native_separators", o.native_separators);
  flag(u"no_change_outside_result", o.no_change_outside_result);
  flag(u"recognize_numbers", o.recognize_numbers);
  flag(u"word_case_sensetive", o.word_case_sensitive);
  flag(u"keyword_case_sensetive", o.keyword_case_sensitive);
  flag(u"make_indent_at_each_state", o.make_indent_at_each_state);
  flag(u"separator_case_sensetive", o.separator_case_sensitive);
  flag(u"each_char_is_separator", o.each_char_is_separator);
  flag(u"tz_strip_qmarks", o.tz_strip_qmarks);
  value(u"tz_conv_str", o.tz_conv_str);
  value(u"tz_word_case", o.tz_word_case);
  value(u"tz_separator_case", o.tz_separator_case);
  value(u"tz_id_case", o.tz_id_case);
  value(u"tz_keyword_case", o.tz_keyword_case);
  value(u"tz_string_case", o.tz_string_case);
  flag(u"output_text_to_console", o.output_text_to_console);

  line(u"");
  // Input-only commands are listed with the values they accept, not with a current value.
  line(u"Input-only:");
  line(u"percept" + s + u" input your value: VBScript or Generic.");
  line(Text(u"tokens_case_sensetive") +
       u" input your value: Yes or No; Yes recognizes case for words, separators, and keywords;");
  line(u"");

  // The alphabet marks are read when the help is printed; a change to the cluster separator shows
  // up in s only on the next call.
  const SchemaAlphabet& a = st.schema.alphabet();
  line(u"To partially change schema-alphabet:");
  value(u"SALPH_StateEsc", a.state_escape);
  value(u"SALPH_ShiftUp", a.shift_up);
  value(u"SALPH_ShiftDown", a.shift_down);
  value(u"SALPH_Event", a.event_mark);
  value(u"SALPH_Late_Event", a.late_event_mark);
  value(u"SALPH_Immidiate", a.immediate_mark);
  value(u"SALPH_Action", a.action_mark);
  value(u"SALPH_Comment", a.comment_mark);
  value(u"SALPH_ClusterSeparator", a.cluster_separator);
  value(u"ALPH_Variable", a.variable_mark);
  value(u"ALPH_EscInText", a.text_escape);
  value(u"ALPH_TextStringEsc", a.string_quote);

  line(u"END OF HELP");
  line(u"===========");
  line(u"");
}

}  // namespace morvane

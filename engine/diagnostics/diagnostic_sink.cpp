// Structured reports for hosts. The console report stays what it is; next to
// it the host's hook gets the number, the first line of the message and where
// the fault lies: file, line and column. Tested in diagnostic_sink_test.cpp.
#include "engine/diagnostics/diagnostic_sink.h"

#include <exception>
#include <utility>

#include "engine/base/errors.h"
#include "engine/model/engine_state.h"
#include "engine/model/output.h"
#include "files/paths.h"

namespace morvane {

namespace {

thread_local std::function<void(const Diagnostic&)> t_hook;
thread_local int32_t t_schema_fault = 0;
// The last error 2056 turned into an "exc" event, while it waits in the queue.
thread_local Diagnostic t_exc;

Text first_line(const Text& text) {
  const size_t end = text.find_first_of(u"\r\n");
  return end == Text::npos ? text : text.substr(0, end);
}

// A batching console gets what waits first: a host that writes the report on
// its console puts it after the output that came before it.
void send(EngineState& st, const Diagnostic& d) {
  auto hook = t_hook;  // a copy: the hook may replace itself
  if (!hook) return;
  flush_console(st);
  try {
    hook(d);
  } catch (...) {
    // A host's listener that fails must not turn a report into another error.
  }
}

Diagnostic located(const EngineState& st, Severity severity, int number, const Text& message, int32_t pos) {
  Diagnostic d;
  d.severity = severity;
  d.number = number;
  d.message = first_line(message);
  d.file = text_file_name(st);
  const LineColumn lc = line_column_of(st.conv.current_text, pos);
  d.line = lc.line;
  d.column = lc.column;
  return d;
}

bool is_white(char16_t c) { return c == u' ' || c == u'\t' || c == CR || c == LF; }

// Where the current token stands: the tokenizer's call starts before the blanks
// and line ends it skips, so these are passed over (never beyond the position).
int32_t token_position(const EngineState& st) {
  int32_t p = st.conv.token.start;
  const Text& text = st.conv.current_text;
  if (st.conv.token.token.empty() || is_white(st.conv.token.token[0])) return p;
  while (p >= 1 && p < st.conv.position && static_cast<size_t>(p) <= text.size() && is_white(text[p - 1])) ++p;
  return p;
}

}  // namespace

void set_diagnostic_hook(std::function<void(const Diagnostic&)> hook) { t_hook = std::move(hook); }

bool diagnostics_wanted() { return static_cast<bool>(t_hook); }

LineColumn line_column_of(TextView text, int32_t pos) {
  if (pos < 1) return {};
  const size_t upto = std::min(static_cast<size_t>(pos - 1), text.size());
  LineColumn lc{1, 1};
  for (size_t i = 0; i < upto; ++i) {
    const char16_t c = text[i];
    if (c == LF) {
      ++lc.line;
      lc.column = 1;
    } else if (c >= 0xDC00 && c <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF) {
      // the second half of a pair: the pair is one character
    } else {
      ++lc.column;
    }
  }
  return lc;
}

Text text_file_name(const EngineState& st) {
  const RunParameters& run = st.conv.run;
  if (run.take_from_disk && !run.file_name.empty()) return FolderPrefix(run.umbrella, run.sub_path) + run.file_name;
  return run.file_name.empty() ? run.entry : run.file_name;
}

void send_report(EngineState& st, int number, const Text& description, const Text& procedure) {
  if (!t_hook) return;
  const int32_t pos = procedure == u"proc_Schema" && t_schema_fault > 0 ? t_schema_fault : token_position(st);
  send(st, located(st, Severity::error, number, description, pos));
}

void send_run_report(EngineState& st, int number, const Text& description) {
  if (!t_hook) return;
  send(st, located(st, Severity::error, number, description, 0));
}

void note_exc_report(EngineState& st, const Text& description) {
  if (!t_hook) return;
  t_exc = located(st, Severity::error, kExcError, description, token_position(st));
}

void send_exc_report(EngineState& st) {
  if (!t_hook) return;
  // The event's own token is the report; the kept record says where it was met.
  Diagnostic d = t_exc.message.empty() ? located(st, Severity::error, kExcError, st.conv.token.token, 0) : t_exc;
  t_exc = Diagnostic{};
  send(st, d);
}

void send_warning(EngineState& st, const Text& message, int32_t pos) {
  if (!t_hook) return;
  send(st, located(st, Severity::warning, 0, message, pos));
}

void note_schema_fault(int32_t pos) { t_schema_fault = pos; }
int32_t schema_fault() { return t_schema_fault; }

SchemaFaultScope::SchemaFaultScope() : kept_(t_schema_fault), exceptions_(std::uncaught_exceptions()) {}
SchemaFaultScope::~SchemaFaultScope() {
  if (std::uncaught_exceptions() == exceptions_) t_schema_fault = kept_;
}

}  // namespace morvane

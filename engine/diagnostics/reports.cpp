// Exception reports. A catching procedure hands its error to report_error or
// report_caught_error, which describe where the conversion stood (nest,
// event, a fragment of the text around the position, the global queue, the
// file in progress), print it, and set the flags that end the text or the
// run; error 2056 instead becomes an "exc" event for the schema.
// Tested in reports_test.cpp.
#include "engine/diagnostics/reports.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "engine/model/listings.h"
#include "engine/model/output.h"
#include "engine/model/engine_state.h"
#include "engine/base/host_hooks.h"
#include "engine/model/queue_ops.h"
#include "engine/diagnostics/diagnostic_sink.h"

namespace morvane {

namespace {

constexpr size_t kTokenShown = 200;
constexpr size_t kQueueShown = 200;
constexpr int32_t kFragmentBefore = 150;
constexpr int32_t kFragmentAfter = 150;
constexpr size_t kMessageShown = 1000;
constexpr size_t kKeptErrorShown = 2000;

// The first `n` characters, not splitting a surrogate pair.
Text first_chars(const Text& text, size_t n) {
  if (text.size() <= n) return text;
  if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  return text.substr(0, n);
}

void show_box(const Text& text) {
  auto hook = thread_host_hooks().message_box;  // a copy: the host may replace it meanwhile
  if (hook) hook(text);
}

void append_position(EngineState& st, Text& r) {
  const int32_t pos = st.conv.position;
  r += u"P o s i t i o n :     in text: ";
  r += num(pos);
  if (pos < 1) {
    r += u" is undefined. ";
    r += CRLF;
    return;
  }
  const Text& text = st.conv.current_text;
  const long long length = static_cast<long long>(text.size());
  const int32_t start = std::max(1, pos - kFragmentBefore);
  if (length < static_cast<long long>(pos) - start) {
    r += u" is far beyond text end.";
    r += CRLF;
    return;
  }
  r += CRLF;
  r += u"L o c a t i o n : ";
  r += CRLF;
  r += CRLF;
  r += u"======== text fragment is =============";
  r += CRLF;
  // Characters start..pos (1-based), then the 150 after pos, as far as the text goes.
  TextView view(text);
  size_t from = static_cast<size_t>(start - 1);
  size_t upto = std::min(static_cast<size_t>(pos), text.size());
  if (from < upto) r += nul_form(view.substr(from, upto - from));
  r += u"<<< LOCATION <<<<";
  if (static_cast<size_t>(pos) < text.size()) r += nul_form(view.substr(pos, kFragmentAfter));
  r += CRLF;
  r += u"======== end of text fragment =========";
  r += CRLF;
  r += CRLF;
}

}  // namespace

Text context_report(EngineState& st) {
  Text r;
  r.reserve(1024);
  r += u"N e s t :             ";
  r += nest_text(st);
  r += CRLF;

  r += u"E v e n t :           ";
  Text shown = token_form(st.conv.token.token);
  if (shown.size() > kTokenShown) {
    r += first_chars(shown, kTokenShown);
    r += u"...(token truncated)";
  } else {
    r += shown;
  }
  r += u".";
  r += st.conv.token.type;
  r += CRLF;

  append_position(st, r);

  r += u"G l o b a l  Q u e u e : ";
  Text queue = queue_listing(st);
  if (queue.size() > kQueueShown) {
    r += first_chars(queue, kQueueShown);
    r += u"...(queue truncated)";
  } else {
    r += queue;
  }
  r += CRLF;

  r += u"P r o c e s s i n g  file: ";
  r += st.host.progress_label;  // p_file_for_GUI
  r += CRLF;
  return r;
}

void report_error(EngineState& st, int number, const Text& description, const Text& detail, const Text& procedure) {
  flush_console(st);  // the report starts a write of its own
  Text report = u"E x c e p t i o n :   " + num(number) + u" " + description + CRLF;
  report += context_report(st);
  report += u"L o c a t i o n :      in catching procedure \"";
  report += procedure;
  report += u" is: ";
  report += CRLF;
  report += detail;
  report += CRLF;
  st.host.control.text_terminated = true;
  if (number != kTextError) {
    st.host.control.projects_stopped = true;
    show_message(st, report);
  }
  print_block(st, report);
  send_report(st, number, description, procedure);
}

void report_caught_error(EngineState& st, int number, const Text& description, const Text& detail,
                         const Text& procedure) {
  Text report = context_report(st);
  report += u"L o c a t i o n   in catching procedure: \"";
  report += procedure;
  report += u" is: ";
  report += CRLF;
  report += detail;
  report += CRLF;
  if (number == kExcError) {
    report.insert(0, u"E x c e p t i o n :   " + description + CRLF);
    note_exc_report(st, description);
    reset_queue(st);
    append_event(st, report, u"exc");
    return;
  }
  report.insert(0, u"E x c e p t i o n :   " + num(number) + u" " + description + CRLF);
  flush_console(st);  // the report starts a write of its own
  st.host.control.text_terminated = true;
  if (number != kTextError) {
    st.host.control.projects_stopped = true;
    show_message(st, report);
  }
  print_block(st, report);
  send_report(st, number, description, procedure);
}

void show_message(EngineState& st, const Text& text) {
  if (!st.host.output.message_boxes_allowed) return;
  flush_console(st);
  show_box(first_chars(text, kMessageShown));
}

void show_kept_error(EngineState& st, const Text& location) {
  if (!st.host.output.message_boxes_allowed) return;
  flush_console(st);
  Text t = u"Exception " + num(st.conv.kept_error_number) + u" " + st.conv.kept_error_description;
  t += CRLF;
  t += u"in: ";
  t += st.conv.step_text;
  t += CRLF;
  t += location;
  show_box(first_chars(t, kKeptErrorShown));
}

void report_and_show(EngineState& st, const Text& text) {
  show_message(st, text);
  writeln(st, text);
}

void keep_error(EngineState& st, const CaughtError& error) {
  st.conv.kept_error_number = error.number;
  st.conv.kept_error_description = error.description;
}

void pass_error_on(EngineState& st, const Text& location) {
  raise_error(st.conv.kept_error_number, st.conv.kept_error_description + CRLF + location);
}

}  // namespace morvane

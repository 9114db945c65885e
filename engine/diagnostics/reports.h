// Internal header of the morvane engine.
// Exception reports: where the conversion stood when an error was caught, the
// console report with its stop flags, message boxes, and passing errors on.
#pragma once

#include "engine/base/errors.h"
#include "engine/base/text.h"

namespace morvane {

struct EngineState;

/// The description of where the conversion stands: nest, event, position with
/// a text fragment, global queue and the file in progress (every line ends with CRLF).
Text context_report(EngineState& st);

/// Reports an error caught by `procedure`: ends the text; unless it is a text
/// error (2048) also stops the run and shows a message box; prints the report.
void report_error(EngineState& st, int number, const Text& description, const Text& detail, const Text& procedure);

/// Like report_error with the location before the exception line; error 2056
/// is not fatal: the queue is reset and the report queued as an "exc" event.
void report_caught_error(EngineState& st, int number, const Text& description, const Text& detail,
                         const Text& procedure);

/// Shows a message box with the first 1000 characters of `text` when message boxes are allowed.
void show_message(EngineState& st, const Text& text);

/// Shows the kept error with the step text and `location` (at most 2000
/// characters) when message boxes are allowed; writes nothing to the console.
void show_kept_error(EngineState& st, const Text& location);

/// show_message(text), then writeln(text).
void report_and_show(EngineState& st, const Text& text);

/// Keeps an error's number and description for show_kept_error and pass_error_on.
void keep_error(EngineState& st, const CaughtError& error);

/// Raises the kept error again, its description followed by CRLF and `location`.
[[noreturn]] void pass_error_on(EngineState& st, const Text& location);

}  // namespace morvane

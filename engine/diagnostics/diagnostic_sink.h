// Internal header of the morvane engine.
// The structured side of reports: each exception report and each compiler
// warning is handed to the host's diagnostic hook with its file, line and column.
#pragma once

#include <cstdint>

#include "engine/base/text.h"
#include "morvane/diagnostic.h"

namespace morvane {

struct EngineState;

/// Line and column (both 1-based, counting characters) of the 1-based
/// position `pos` in `text`; {0, 0} for a position below 1. A position past
/// the end counts as the end of the text.
struct LineColumn {
  int32_t line = 0;
  int32_t column = 0;
};
LineColumn line_column_of(TextView text, int32_t pos);

/// The file whose text is being converted or compiled: the source path for a
/// text from disk, the entry name for a screen text.
Text text_file_name(const EngineState& st);

/// Sends an exception report caught by `procedure` to the hook. A report of the
/// schema compiler points at the piece the compiler was reading (see
/// note_schema_fault); any other at the start of the current token.
void send_report(EngineState& st, int number, const Text& description, const Text& procedure);
/// Sends the run driver's report of a failure of its own steps (no position).
void send_run_report(EngineState& st, int number, const Text& description);
/// An error 2056 became an "exc" event: where it was met is kept for
/// send_exc_report, should no statement of the schema take the event.
void note_exc_report(EngineState& st, const Text& description);
/// No statement took an "exc" event: its report was printed; it is sent as an error.
void send_exc_report(EngineState& st);
/// Sends a compiler warning at the 1-based position `pos` of the current text.
void send_warning(EngineState& st, const Text& message, int32_t pos);

/// Whether a host listens: work done only for diagnostics is skipped otherwise.
bool diagnostics_wanted();

/// The schema compiler marks where the piece it reads begins (a nest line, a
/// pattern, an action element, an immediate action); a compile error is located there.
void note_schema_fault(int32_t pos);
int32_t schema_fault();

/// Keeps the marked piece across an immediate action: the mark it sets while
/// it runs is given back when it ends normally (an error keeps the inner mark).
class SchemaFaultScope {
 public:
  SchemaFaultScope();
  ~SchemaFaultScope();
  SchemaFaultScope(const SchemaFaultScope&) = delete;
  SchemaFaultScope& operator=(const SchemaFaultScope&) = delete;

 private:
  int32_t kept_;
  int exceptions_;
};

}  // namespace morvane

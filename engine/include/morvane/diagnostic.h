// Public header of libmorvane: structured reports for hosts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "morvane/host.h"

namespace morvane {

/// How serious a diagnostic is. An error is an exception report that ended a
/// text or the run; a warning is something the compiler noticed in a schema
/// that changes nothing in what the engine does.
enum class Severity { error, warning };

/// One report, as a host shows it in the form FILE:LINE:COL: error: MESSAGE.
struct Diagnostic {
  /// The error number of a report (2048, 2064, a classic run-time number, ...);
  /// 0 for a warning.
  int32_t number = 0;
  /// The first line of the report's message.
  std::u16string message;
  /// The file whose text the position is in: the schema file for a compile
  /// error or warning, the source file for an error met while converting,
  /// the entry name ("stdin") for a screen text. Empty when unknown.
  std::u16string file;
  /// 1-based line and column in that text; characters are counted (a tab is
  /// one, a pair of surrogates is one); 0 when no position is known.
  int32_t line = 0;
  int32_t column = 0;
  Severity severity = Severity::error;
};

/// Called once after each exception report reached the console (the report
/// itself is unchanged) and once for each warning of the schema compiler.
/// Per thread, like the other hooks; survives the creation of new engine
/// objects. An empty function removes the hook.
MORVANE_API void set_diagnostic_hook(std::function<void(const Diagnostic&)> hook);

}  // namespace morvane

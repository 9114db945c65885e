// Public header of libmorvane: compile a schema and convert with it, in
// plain values.
//
//   morvane::Schema schema = morvane::Schema::compile("\\\\\n-a  .w :.U :.& :\"\\n\"\n  .eot :.end\n");
//   morvane::Result r = morvane::convert(schema, "Hello, big world.");
//   if (r.ok()) std::cout << r.text;          // "HELLO,\nBIG\nWORLD.\n"
//   for (const auto& d : r.diagnostics) std::cerr << d.number << ' ' << d.message << '\n';
//
// Texts are byte strings in the options' encoding (UTF-8 by default), as a
// source file and its result file would hold them. Each call works on an
// engine of its own: it neither sees nor changes the state of a `qocomp`
// object of the calling thread, nor calls the thread's yield or message-box
// hooks. Calls on different threads run independently.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/host.h"

namespace morvane {

/// How bad a diagnostic is.
enum class ReportSeverity {
  warning,  ///< the conversion went on and did what it could
  error,    ///< one text was ended (or a write failed); the others were converted
  fatal,    ///< the whole run was stopped
};

/// One message of the engine, in UTF-8 (the UTF-16 record that a host's
/// diagnostic hook receives is morvane/diagnostic.h's Diagnostic).
struct Report {
  /// The engine's error number: 2048 ended a text, 2056 an exception no statement
  /// of the schema handled (an unrecognised token, say), 2064 ended the run,
  /// 53 file not found, ...; 0 for a message without one.
  int number = 0;
  std::string message;  ///< what went wrong, UTF-8 (line ends as "\n")
  std::string file;     ///< the file it concerns; empty when unknown
  int line = 0;         ///< 1-based line in `file`; 0 when unknown
  int column = 0;       ///< 1-based column in `line`; 0 when unknown
  ReportSeverity severity = ReportSeverity::error;
};

/// How a compilation or a conversion ended.
enum class Status {
  ok,       ///< no error
  failed,   ///< an error ended a text, a write failed or was refused, or the input was missing
  stopped,  ///< an error stopped the whole run, or the schema did not compile
};

/// What a conversion gives back.
struct Result {
  std::string text;  ///< the result of the (last) text converted, encoded like a result file
  Status status = Status::ok;
  std::vector<Report> diagnostics;
  std::string console;  ///< the console output of the conversion, UTF-8 (unless Options::console takes it)
  bool ok() const { return status == Status::ok; }
};

/// Settings of one conversion.
struct Options {
  /// How bytes become text and back: "utf8" (invalid bytes round-trip) or "latin1" (one character per byte).
  std::string encoding = "utf8";
  /// Trace the run on the console.
  bool debug = false;
  /// The name the engine gives a text converted from memory (the `bop` and `eop` events carry it).
  std::string name = "text";
  /// Path form only: write the results under RESULT_FILES beside the file or folder.
  bool save_results = true;
  /// When set, receives the console output piece by piece (UTF-8) instead of
  /// Result::console. It is called on the conversion's own thread while the
  /// calling thread waits for the conversion to end.
  std::function<void(std::string_view)> console;
};

/// A compiled schema: the schema text (or file) with the outcome of compiling it.
/// A value: copy it freely and convert with it on any thread. Each conversion
/// compiles it again on its own engine (a schema from a file, from the file
/// as it is then).
class MORVANE_API Schema {
 public:
  /// Compiles a schema text (everything before its two backslashes is skipped).
  static Schema compile(std::string_view text, const Options& options = {});
  /// Compiles the schema file at `path`; schema files it includes are found beside it.
  static Schema compile_file(const std::string& path, const Options& options = {});

  /// True when the schema compiled without an error.
  bool ok() const { return status_ == Status::ok; }
  Status status() const { return status_; }
  /// The messages of the compilation.
  const std::vector<Report>& diagnostics() const { return diagnostics_; }
  /// The schema text (empty for a schema compiled from a file).
  const std::string& text() const { return text_; }
  /// The absolute path of the schema file (empty for a schema compiled from a text).
  const std::string& path() const { return path_; }

 private:
  void check(const Options& options);

  std::string text_;
  std::string path_;
  Status status_ = Status::ok;
  std::vector<Report> diagnostics_;
};

/// Converts `input` with `schema`. A schema that did not compile converts
/// nothing: the result has status `stopped` and the schema's diagnostics.
MORVANE_API Result convert(const Schema& schema, std::string_view input, const Options& options = {});

/// Converts the file or the folder tree at `path` with `schema`, as the
/// command-line tool does: the results go under RESULT_FILES beside it
/// (unless `options.save_results` is false) and Result::text holds the
/// result of the last file converted.
MORVANE_API Result convert_path(const Schema& schema, const std::string& path, const Options& options = {});

/// The engine's version text ("Morvane Version 0.1.0. ...").
MORVANE_API std::string version();

}  // namespace morvane

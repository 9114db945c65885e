// Internal header of the morvane engine.
// Warnings of the schema compiler: things a schema most likely did not mean,
// which change nothing in what the engine does. They reach the host through
// the diagnostic hook only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/text.h"

namespace morvane {

struct EngineState;

/// Watches one compilation (one call of the compiler). While it lives, the
/// functions below report to it; compilations may nest (a schema compiled at
/// convert time by a schema that is itself being compiled).
class SchemaWarnings {
 public:
  explicit SchemaWarnings(EngineState& st);
  ~SchemaWarnings();
  SchemaWarnings(const SchemaWarnings&) = delete;
  SchemaWarnings& operator=(const SchemaWarnings&) = delete;

  /// After a clean compilation: statements that can never be recognised.
  void check_statements();

  EngineState& st;
  int32_t first_statement;                ///< the first statement of this compilation
  std::vector<int32_t> statement_starts;  ///< pattern positions, by statement - first_statement
  bool open_quote_reported = false;
  SchemaWarnings* outer;
};

/// The compiler began the pattern of statement `statement` at `pos`.
void note_statement_start(EngineState& st, int32_t statement, int32_t pos);
/// The action records from `first_record` on were read from the element at `pos`:
/// each action code no convert-time action knows is reported.
void check_action_codes(EngineState& st, size_t first_record, int32_t pos);
/// An immediate action at `pos` named a command that neither the program
/// interpreter nor the command processor took.
void warn_unknown_command(EngineState& st, const Text& name, int32_t pos);
/// A quoted text opened at `pos` (its quote character) runs to the end of the text.
void warn_open_quote(EngineState& st, int32_t pos);

/// The known name nearest to `name` by edit distance, when it is near enough
/// to be a likely misspelling; empty otherwise.
Text nearest_name(const Text& name, const std::vector<Text>& known);

/// One form of action code a convert-time action knows: the code itself, or
/// (for a prefix) every code that starts with it and, when `needs_more`, has
/// at least one character after it.
struct ActionCodeForm {
  Text code;
  bool prefix;
  bool needs_more;
};
/// Every action code form, in the order the reference lists them.
const std::vector<ActionCodeForm>& ActionCodeForms();

/// Whether a convert-time action knows the action code `code`.
bool known_action_code(const Text& code);

}  // namespace morvane

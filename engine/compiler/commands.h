// Internal header of the morvane engine.
// The command processor: options, switches, stream and file commands, and the
// run-time help. Serves compile-time immediate actions and convert-time
// program statements alike.
#pragma once

#include "engine/base/text.h"
#include "engine/model/percept.h"
#include <vector>

namespace morvane {

struct EngineState;

/// Runs the command `name` with `parameter`, whose qualifier as written is
/// `kind` ("p" bare, "P" quoted or already evaluated). Returns true when the
/// name is a command (also when its effect is skipped), false otherwise;
/// an unknown name changes nothing. File and disk-variable errors propagate.
bool RunCommand(EngineState& st, const Text& name, const Text& parameter, const Text& kind);

/// A name RunCommand knows, with the name it is listed under (an alias of a
/// misspelt option names the listed option; a file or stream keyword itself).
struct CommandName {
  Text name;
  Text listed;
};
/// Every option and switch name, every alias and every file and stream keyword.
std::vector<CommandName> CommandNames();

/// Writes the run-time help: every listed option with its current value.
void PrintRunTimeHelp(EngineState& st);

/// Resets every option to its default and applies the GENERIC percept;
/// the indent constant becomes three blanks. Run-control switches and the
/// alphabet are not touched.
void InitOptions(EngineState& st);

}  // namespace morvane

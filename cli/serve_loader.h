// `morvane serve`: the web host is a module of its own (morvane-serve.so), so
// that no other run of the tool loads its network and TLS libraries.
#pragma once

#include <string>
#include <vector>

namespace morvane::cli {

/// Where the tool looks for the web host's module, in order: beside its own
/// program as installed (LIBDIR/morvane, found from BINDIR), then in its own
/// folder (a build folder). `program` is the tool's own path.
std::vector<std::string> serve_module_candidates(const std::string& program);

/// Loads the module and serves with `args` (what follows "serve"); the exit
/// status. A module that cannot be found or loaded is an error that names it.
int run_serve(const std::vector<std::string>& args);

}  // namespace morvane::cli

// `morvane serve`: the web host's entry point.
#pragma once

#include <string>
#include <vector>

namespace morvane::serve {

/// Runs `morvane serve` with the arguments after "serve"; the exit status.
int serve_main(const std::vector<std::string>& args);

}  // namespace morvane::serve

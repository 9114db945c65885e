// The command line of `morvane serve`.
#pragma once

#include <string>
#include <vector>

#include "serve_limits.h"

namespace morvane::serve {

struct ServeOptions {
  std::string host = "127.0.0.1";  ///< the address to listen on
  int port = 8080;                 ///< 0: any free port
  std::string examples;            ///< --examples DIR; empty: the default folder
  bool no_examples = false;        ///< --examples '' : offer none
  bool help = false;
  Limits limits;
};

/// Reads the arguments after "serve". Returns false and sets `error` to a
/// one-line message for a usage error.
bool parse_serve_options(const std::vector<std::string>& args, ServeOptions& options, std::string& error);

/// The text of `morvane serve --help`.
std::string serve_usage_text();

/// Whether `host` is a loopback address (127.0.0.0/8, ::1, localhost).
bool is_loopback(const std::string& host);

}  // namespace morvane::serve

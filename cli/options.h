// The command line of the morvane tool: what the user asked for.
#pragma once

#include <string>
#include <vector>

namespace morvane::cli {

/// Where console output goes.
enum class ConsoleTarget { standard_error, file, nowhere };

struct Options {
  std::string schema;                 ///< SCHEMA
  std::string source;                 ///< SOURCE; "-" is standard input; empty when not given
  bool has_source = false;
  ConsoleTarget console = ConsoleTarget::standard_error;
  std::string console_file;           ///< with ConsoleTarget::file
  bool no_save = false;
  std::string encoding = "utf8";
  bool debug = false;
  bool web = false;
  bool version = false;
  bool help = false;
};

/// Reads the arguments (without the program name). Returns false and sets `error`
/// to a one-line message for a usage error.
bool parse_options(const std::vector<std::string>& args, Options& options, std::string& error);

/// The text of --help.
std::string usage_text();

}  // namespace morvane::cli

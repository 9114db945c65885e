// The command line of the morvane tool: what the user asked for.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace morvane::cli {

/// Where console output goes.
enum class ConsoleTarget { standard_error, file, nowhere };

/// How much the tool says: the full console; only failures (error reports,
/// warnings, refused or failed writes, located lines); nothing at all.
enum class Verbosity { full, quiet, silent };

struct Options {
  std::string schema;                ///< SCHEMA
  std::vector<std::string> sources;  ///< SOURCE...; "-" is standard input
  ConsoleTarget console = ConsoleTarget::standard_error;
  std::string console_file;  ///< with ConsoleTarget::file
  Verbosity verbosity = Verbosity::full;
  bool no_save = false;
  std::string encoding = "utf8";
  bool debug = false;
  bool web = false;
  bool version = false;
  bool help = false;
  bool check = false;                                        ///< compile only
  std::string output_dir;                                    ///< -o DIR; empty: RESULT_FILES beside each source
  std::vector<std::pair<std::string, std::string>> defines;  ///< -D NAME=VALUE, in order
  std::vector<std::string> includes;                         ///< --include GLOB
  std::vector<std::string> excludes;                         ///< --exclude GLOB
  int64_t shard_index = 0;                                   ///< --shard K/N: K
  int64_t shard_count = 1;                                   ///< --shard K/N: N (1: every file)
  long jobs = 1;                                             ///< -j N; 0: one per core
  bool changed = false;                                      ///< --changed: skip files whose result is current
};

/// The most shard processes -j starts.
constexpr long kMaxJobs = 1024;

/// Reads the arguments (without the program name). Returns false and sets `error`
/// to a one-line message for a usage error.
bool parse_options(const std::vector<std::string>& args, Options& options, std::string& error);

/// The text of --help.
std::string usage_text();

/// Whether `path` (a path below the source folder, "/" between its steps)
/// matches the shell pattern `glob` (fnmatch): a pattern without "/" is
/// matched against the file's name alone, one with "/" against the whole
/// path, where "*" matches across "/" too.
bool glob_matches(const std::string& glob, const std::string& path);

}  // namespace morvane::cli

// -j N: the same command run as N shard processes on this machine.
#pragma once

#include <string>
#include <vector>

#include "options.h"

namespace morvane::cli {

/// The environment variable that makes a morvane process a shard process of
/// -j: its value is "INDEX/COUNT", and its standard error carries frames.
constexpr const char* kJobVariable = "MORVANE_JOB";

/// The number of processors this process may run on (at least 1).
long usable_cores();

/// Runs `jobs` copies of this program with the arguments `args` as shard
/// processes, merges their console text file by file in walk order onto the
/// console target of `o`, passes Ctrl-C (SIGINT, SIGTERM) on to all of them
/// and returns the worst of their exit statuses as `worse` ranks them.
int run_jobs(const Options& o, const std::vector<std::string>& args, long jobs, int (*worse)(int, int));

}  // namespace morvane::cli

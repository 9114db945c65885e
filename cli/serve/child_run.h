// One conversion in a child process: the host starts `morvane --serve-worker`
// with its limits, hands it the request, watches its time, memory and output,
// and removes the request's folder afterwards.
#pragma once

#include <string>

#include "serve_limits.h"
#include "worker_protocol.h"

namespace morvane::serve {

/// How a child ended.
enum class ChildEnd {
  replied,        ///< it answered and ended by itself
  timed_out,      ///< it passed the wall-clock or CPU limit (it may still have answered after command_stop)
  out_of_memory,  ///< it passed the memory limit
  too_large,      ///< its answer passed the output limit
  crashed,        ///< it ended without a readable answer
  not_started,    ///< no child could be started
};

/// What one conversion gave.
struct ChildOutcome {
  ChildEnd end = ChildEnd::crashed;
  bool has_reply = false;
  WorkReply reply;
  std::string detail;  ///< how it ended, for the host's log and the page
};

/// Where children run and what they are.
struct ChildSetup {
  std::string program;      ///< the morvane binary started with kWorkerArgument
  std::string temp_folder;  ///< the folder that holds each request's own folder
  std::string examples;     ///< the folder the child may read; empty for none
  Limits limits;
};

/// Converts `request` (its root and examples are filled in here) in a child.
ChildOutcome run_in_child(WorkRequest request, const ChildSetup& setup);

}  // namespace morvane::serve

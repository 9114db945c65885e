// The conversion child of the web host: `morvane --serve-worker`, started by
// the host for each conversion. It reads one request from standard input,
// confines itself, converts with the engine in web mode, writes one reply to
// standard output and ends.
#pragma once

namespace morvane::serve {

/// The hidden argument that starts the child.
inline constexpr const char* kWorkerArgument = "--serve-worker";

/// Runs the child; never returns.
[[noreturn]] void run_worker();

}  // namespace morvane::serve

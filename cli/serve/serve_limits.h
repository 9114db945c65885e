// The limits of the web host: how much one request may hand in, and how much
// time, memory and output one conversion may take.
#pragma once

#include <cstddef>

namespace morvane::serve {

/// Every limit of one conversion, and of the host as a whole.
struct Limits {
  size_t max_schema = size_t{1} << 20;       ///< bytes of schema text
  size_t max_text = size_t{4} << 20;         ///< bytes of source text
  size_t max_body = size_t{16} << 20;        ///< bytes of a request body
  size_t max_result = size_t{8} << 20;       ///< bytes of result, web result and console together
  unsigned cpu_seconds = 10;                 ///< CPU time of the child (RLIMIT_CPU)
  size_t memory_bytes = size_t{512} << 20;   ///< address space (RLIMIT_AS) and resident size of the child
  unsigned wall_ms = 10000;                  ///< wall-clock time before the child is asked to stop
  unsigned grace_ms = 1000;                  ///< time a stopped child gets to answer before it is killed
  size_t max_file_bytes = size_t{16} << 20;  ///< size of any file the child writes (RLIMIT_FSIZE)
  unsigned max_running = 2;                  ///< conversions running at once; more get 503
};

}  // namespace morvane::serve

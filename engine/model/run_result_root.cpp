// The run's result root, opened on first use. Tested through the confined
// writes of tests/containment_test.cpp.
#include "engine/model/run_result_root.h"

#include <sys/stat.h>

#include "engine/model/engine_state.h"
#include "files/file_ops.h"
#include "files/temp_names.h"

#include <cerrno>

namespace morvane {

ResultRoot* open_result_root(EngineState& st) {
  const Text& d = st.conv.run.destination;
  if (d.empty()) return nullptr;
  ResultRoot& root = st.conv.result_root;
  if (root.is_open() && root.path() == d) return &root;
  int err = root.open(d);
  // A root not made yet (a write before the round made it) is made now; a
  // link is never made into one.
  if (err == ENOENT && MakeFolder(d).empty()) err = root.open(d);
  if (err != 0) return nullptr;
  remove_stale_temporaries(root.fd());
  return &root;
}

bool result_root_is_link(const EngineState& st) {
  const Text& d = st.conv.run.destination;
  if (d.empty()) return false;
  struct stat sb;
  return ::lstat(encode(d, Codec::utf8).c_str(), &sb) == 0 && S_ISLNK(sb.st_mode);
}

void count_failed_write(EngineState& st) {
  if (st.conv.counters.failed_writes < INT32_MAX) ++st.conv.counters.failed_writes;
}

}  // namespace morvane

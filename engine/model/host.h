// Internal header of the morvane engine.
// Host: what binds the engine to its caller: the output binding, the run
// control flags, the host's hooks, the file codec, the disk variables and the
// progress label.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/base/codec.h"
#include "engine/base/text.h"
#include "engine/model/output.h"

namespace morvane {

class Disk_variables;
struct HostHooks;

/// Run-control flags; atomics so that a signal handler may stop a run.
struct RunControl {
  std::atomic<bool> debug{false};
  std::atomic<bool> suspend{false};
  std::atomic<bool> step_allowed{false};
  std::atomic<bool> projects_stopped{false};
  std::atomic<bool> text_terminated{false};
  /// Set only by command_stop (a host's Stop, Ctrl-C), never by the schema's own
  /// `stop`: the text it ends keeps its earlier result on disk.
  std::atomic<bool> stopped_from_outside{false};
  bool pdebug = false;
  bool ddebug = false;      ///< detailed debug
  bool go_running = false;  ///< inside Go: a call of Go from a host's yield is ignored
  /// Counts the calls of step_gate and yield_to_host: while it stands still,
  /// the host has not run (used to keep the runtime's views between tokens).
  uint32_t host_turns = 0;
  /// The dialog may take tokens whose statements only emit in runs
  /// (engine/runtime/token_run.h); off, it takes every token one by one, as
  /// the tests do to compare the two.
  bool token_runs = true;
};

struct Host {
  OutputBinding output;
  RunControl control;
  HostHooks* hooks = nullptr;  ///< the creating thread's hooks (no thread-local lookup per step)
  Codec codec = Codec::utf8;
  std::shared_ptr<Disk_variables> disk;  ///< shared: its type is complete only where it is made
  Text progress_label = u"Sleeping ... ";
};

}  // namespace morvane

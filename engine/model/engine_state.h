// Internal header of the morvane engine.
// EngineState: the one record of all engine state, one per thread.
#pragma once

#include <atomic>
#include <memory>

#include "engine/model/output.h"
#include "engine/base/codec.h"
#include "files/result_root.h"
#include "engine/model/run_parameters.h"
#include "engine/base/text.h"
#include "engine/model/variable_store.h"
#include "engine/model/conversion_state.h"
#include "engine/model/global_queue.h"
#include "engine/model/runtime_indexes.h"
#include "engine/model/nest.h"
#include "engine/model/token.h"
#include "engine/model/alphabet.h"
#include "engine/model/options.h"
#include "engine/model/tables.h"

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
};

struct EngineState {
  OutputBinding output;
  RunControl control;

  Text current_text;
  int32_t position = 1;  ///< 1-based tokenizer position in current_text
  Text result;           ///< result text of the current text
  Text progress_label = u"Sleeping ... ";

  RunParameters run;
  /// The unit's result root held open for confined writes (files/run_result_root.h).
  ResultRoot result_root;
  RunCounters counters;

  /// The 1-based position of a quote that the cluster reader found still open
  /// at the end of the current text (0: none); the compiler warns of it.
  int32_t open_quote_at = 0;

  Text step_text;             ///< current step, the detail of error reports
  int kept_error_number = 0;  ///< error kept by the last catching routine
  Text kept_error_description;

  SchemaTables tables;
  SchemaAlphabet alphabet;
  Text indent = u"   ";
  EngineOptions options;

  Nest nest;
  GlobalQueue queue;
  /// Indexes derived from the compiled schema, the options and the nest
  /// (engine/model/runtime_indexes.h), with the schema version they were built for.
  RuntimeCacheHolder indexes;
  TokenRecord token;
  ConversionState conv;

  VariableStore vars;
  std::shared_ptr<Disk_variables> disk;  ///< shared: its type is complete only where it is made
  Codec codec = Codec::utf8;
  HostHooks* host = nullptr;  ///< the creating thread's hooks (no thread-local lookup per step)

  EngineState();
  ~EngineState();
  EngineState(const EngineState&) = delete;
  EngineState& operator=(const EngineState&) = delete;
};

/// The engine state of the calling thread (created on first use).
EngineState& thread_engine_state();
/// The same record as a shared handle: a running Go holds one, so that an
/// engine object created during a yield does not free the state under it.
std::shared_ptr<EngineState> thread_engine_state_handle();
/// The calling thread's engine state when one exists, else null (creates nothing).
EngineState* thread_engine_state_if_any();
/// Replaces the calling thread's engine state by a fresh record, not yet initialised.
EngineState& reset_thread_engine_state();

/// The run-control gate before each step of a long loop: yields to the host,
/// waits while suspended. Returns false for "stop", true for "go".
bool step_gate(EngineState& st);
/// One throttled yield to the host's message loop (for scanning loops).
void yield_to_host(EngineState& st);

}  // namespace morvane

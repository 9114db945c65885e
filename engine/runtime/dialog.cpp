// The dialog with one text: sets the names the schema sees, queues "bot" with
// the file's extension under anything already queued, reads the file when the
// source is on disk, then repeats the dialog step (queue, token, recognition)
// until the text is terminated, and finally writes the result file (atomically)
// when results go to disk. Tested in dialog_test.cpp and tests/e2e_test.cpp.
#include "engine/runtime/dialog.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <new>

#include "engine/base/errors.h"
#include "engine/model/output.h"
#include "engine/diagnostics/reports.h"
#include "engine/model/engine_state.h"
#include "engine/runtime/plain_steps.h"
#include "engine/runtime/queue_processor.h"
#include "engine/runtime/recognition.h"
#include "engine/runtime/tokenizer.h"
#include "files/confined_files.h"
#include "files/file_ops.h"
#include "files/paths.h"
#include "engine/model/run_result_root.h"

namespace morvane {

namespace {

const Text kProcedure = u"proc_Dialog_with_Text";

// Reports an error of the dialog; the text ends, and for any error other than
// a text error the run stops too.
void report_dialog_error(EngineState& st, int number, const Text& description) {
  report_error(st, number, description, st.conv.step_text, kProcedure);
  st.host.control.text_terminated = true;
  if (number != kTextError) st.host.control.projects_stopped = true;
}

template <class F>
void guarded(EngineState& st, F&& body) {
  try {
    body();
  } catch (const EngineError& e) {
    report_dialog_error(st, e.number(), e.description());
  } catch (const std::bad_alloc&) {
    report_dialog_error(st, 7, u"Out of memory");
  } catch (const std::exception& e) {
    report_dialog_error(st, kErrInvalidCall, u(e.what()));
  }
}

// The names of a text that starts: file names seen by the schema, counters,
// position and an empty result.
void start_text(EngineState& st) {
  RunParameters& run = st.conv.run;
  run.current_source_folder = JoinPath(run.umbrella, run.sub_path);
  run.current_result_folder = JoinPath(run.destination, run.sub_path);
  SplitFileName(run.file_name, run.base_name, run.extension);
  run.result_base = run.base_name;
  run.result_extension = run.extension;
  run.result_file = run.file_name;
  st.host.progress_label = run.file_name;
  ++st.conv.counters.files_processed;
  st.conv.token.eot_count = 0;
  st.conv.position = 1;
  st.conv.token.start = 1;
  st.conv.spill.drop();
  st.conv.result.clear();
}

void add_total_bytes(EngineState& st, size_t length) {
  long long total = static_cast<long long>(st.conv.counters.total_bytes) + static_cast<long long>(length);
  st.conv.counters.total_bytes = static_cast<int32_t>(std::min<long long>(total, std::numeric_limits<int32_t>::max()));
}

// Whether the text's results go to disk, beneath its result root.
bool has_result_root(const RunParameters& run) { return run.save_to_disk == u"Y" && !run.destination.empty(); }

// Room for a result a little larger than the text, so that a result built
// token by token is not copied again and again as it grows (the pages that
// stay unused are never touched). A long text's result is written out in
// pieces instead, and holds room for one piece: beneath the result root when
// its results go to disk (a root that cannot be opened keeps the result in
// memory, never in a folder outside it), else in the temporary folder.
void reserve_result(EngineState& st) {
  const size_t n = st.conv.current_text.size();
  if (st.conv.spill.may_write_out(n)) {
    const bool to_disk = has_result_root(st.conv.run);
    const ResultRoot* root = to_disk ? open_result_root(st) : nullptr;
    if ((root || !to_disk) && st.conv.spill.begin(st.conv.result, n, root ? root->fd() : -1)) return;
  }
  if (n >= 4096) st.conv.result.reserve(n + n / 4);
}

void write_result(EngineState& st) {
  const RunParameters& run = st.conv.run;
  if (!run.save_file_mode || run.save_to_disk != u"Y") return;
  // A screen text without a folder has nowhere to go.
  if (run.destination.empty()) return;
  const Text path = FolderPrefix(run.destination, run.sub_path) + run.result_file;
  // A text cut short by a stop from outside keeps the earlier, complete result.
  if (st.host.control.stopped_from_outside) {
    writeln(st, u"NOT WRITTEN TO DISK (the run was stopped): " + path);
    return;
  }
  // A result renamed by the schema (p_rbasic, p_rextension) never leaves the
  // result root, in its text or on disk: the file is written beneath the open root.
  const ResultRoot* root = open_result_root(st);
  const Text refusal = root ? CheckUnitBeneath(*root, path, st.host.codec) : scope_message(run.destination, path);
  if (st.conv.spill.empty(st.conv.result)) {
    // An empty result writes no file, and leaves no earlier one in its place.
    if (refusal.empty() && RemoveFileBeneath(*root, path)) writeln(st, u"REMOVED EARLIER RESULT: " + path);
    return;
  }
  if (!refusal.empty()) {
    writeln(st, refusal);
    count_failed_write(st);
    return;
  }
  writeln(st, u"WRITING TO DISK: " + path);
  // The units written out while the text converted go first, then the rest.
  const ResultSpill& spill = st.conv.spill;
  const Text& rest = st.conv.result;
  const BeneathWrite w = WriteFileBeneath(
      *root, path, [&](const std::function<bool(TextView)>& piece) { return spill.for_each_piece(rest, piece); },
      st.host.codec);
  if (w.escaped) {
    writeln(st, scope_message(run.destination, path));
    count_failed_write(st);
    return;
  }
  if (w.failure.step != WriteFailure::none) {
    count_failed_write(st);
    raise_write_failure(w.failure, path);
  }
}

}  // namespace

void dialog_steps(EngineState& st) {
  const Text no_terminator;
  DialogStep step = DialogStep::run_queue;
  for (;;) {
    if (step == DialogStep::run_queue && st.conv.queue.count > 0) proc_Queue(st);
    // As many steps as can take the plain path, then one general step.
    step = plain_steps(st);
    if (step == DialogStep::ended) break;
    if (step == DialogStep::run_queue) continue;
    FindToken(st, no_terminator, false);
    step = dialog_instruction(st);
    if (step == DialogStep::ended) break;
  }
}

void proc_Dialog_with_Text(EngineState& st) {
  if (st.host.control.projects_stopped) return;
  st.host.control.text_terminated = false;
  guarded(st, [&] {
    print_block(st, u"PROCESSING FILE: " + st.conv.run.file_name);
    start_text(st);
    insert_event_at_bottom(st, st.conv.run.extension, u"bot");
    if (st.conv.run.take_from_disk) {
      // The umbrella joined with the sub-path, then the file name.
      Text source_path = FolderPrefix(st.conv.run.umbrella, st.conv.run.sub_path) + st.conv.run.file_name;
      st.conv.current_text = read_f(source_path, st.host.codec);
    }
    add_total_bytes(st, st.conv.current_text.size());
    reserve_result(st);
    dialog_steps(st);
  });
  guarded(st, [&] { reset_queue(st); });
  if (st.host.control.projects_stopped)
    print_block(st, u"PROJECTS STOPPED");
  else
    debug_block(st, u"TEXT TERMINATED");
  guarded(st, [&] { write_result(st); });
  st.conv.run.processed_files += upper(st.conv.run.file_name);
  st.conv.run.processed_files += LF;
}

}  // namespace morvane

// The run driver: Go runs one project unit (a screen text, a file or a folder
// tree) in rounds. It decides where the source comes from, names the unit and
// its result root, prints the banner, and in each round queues the project
// events, runs the dialog or the folder walk, and runs the end-of-project
// queue, which may ask for another round; statistics close the run.
// Tested in run_driver_test.cpp and the end-to-end cases.
#include "engine/object/run_driver.h"

#include <chrono>
#include <ctime>
#include <filesystem>

#include "engine/base/errors.h"
#include "engine/model/output.h"
#include "engine/diagnostics/diagnostic_sink.h"
#include "engine/diagnostics/reports.h"
#include "engine/model/engine_state.h"
#include "engine/runtime/dialog.h"
#include "engine/runtime/queue_processor.h"
#include "engine/runtime/recognition.h"
#include "files/file_ops.h"
#include "files/tree_top.h"
#include "engine/object/folder_walk.h"
#include "engine/object/run_setup.h"
#include "files/paths.h"
#include "engine/model/run_result_root.h"

#include <sys/stat.h>

namespace morvane {

namespace {

const Text kJobDone = u"Tolvo's job done.";

long long tick_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The local date and time as "YYYY-MM-DD HH:MM:SS".
Text date_time_now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return u(buf);
}

}  // namespace

Text with_thousands(long long value) {
  Text digits = num(value < 0 ? -value : value);
  Text out;
  out.reserve(digits.size() + digits.size() / 3 + 1);
  if (value < 0) out.push_back(u'-');
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(u',');
    out.push_back(digits[i]);
  }
  return out;
}

namespace {

// A disk entry relative to the current folder becomes absolute, so that its
// umbrella is never empty; a trailing "/" and "." steps go.
Text absolute_entry(const Text& entry) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(to_utf8(entry)), ec);
  if (ec) return entry;
  Text t = u(p.lexically_normal().string());
  while (t.size() > 1 && t.back() == u'/') t.pop_back();
  return t;
}

// The base name and extension of the unit, and the result names equal to them.
void unit_file_names(RunParameters& run) {
  SplitFileName(run.unit_name, run.base_name, run.extension);
  run.file_name = run.unit_name;
  run.result_base = run.base_name;
  run.result_extension = run.extension;
  run.result_file = run.unit_name;
}

/// A symbolic link where the result root must go is neither followed nor
/// deleted: the unit is not converted (and the refusal counts as a failed write).
bool refuse_linked_destination(EngineState& st) {
  if (!result_root_is_link(st)) return false;
  const Text& d = st.conv.run.destination;
  report_and_show(st, u"File " + d + u" is a symbolic link: the result folder must be a real folder." + CRLF +
                          u"The link is neither followed nor deleted; the unit is not converted.");
  count_failed_write(st);
  return true;
}

/// What a source entry is on disk (links followed).
enum class EntryKind { missing, file, folder, other };
EntryKind entry_kind(const Text& entry) {
  struct stat sb;
  if (entry.empty() || ::stat(encode(entry, Codec::utf8).c_str(), &sb) != 0) return EntryKind::missing;
  if (S_ISREG(sb.st_mode)) return EntryKind::file;
  if (S_ISDIR(sb.st_mode)) return EntryKind::folder;
  return EntryKind::other;
}

/// Makes the destination folder, which is missing (a folder that is there
/// already is never passed here, so it keeps its attributes).
bool make_destination(EngineState& st) {
  const Text& d = st.conv.run.destination;
  Text m = MakeFolder(d);
  // A file in the folder's place is deleted by the first call; the second makes the folder.
  if (m.empty() && !IsFolder(d)) m = MakeFolder(d);
  if (m.empty() && IsFolder(d)) {
    // The result folder this run made is the top of the trees written into it.
    MarkTreeTop(d);
    writeln(st, u"parent for file/folder " + CRLF + d + CRLF + u"has been successfully created ...");
    return true;
  }
  report_and_show(st, u"Problems when creating destination folder: " + CRLF + d + CRLF +
                          u"You may need to create this folder(s) manually.");
  return false;
}

void write_statistics(EngineState& st) {
  const RunCounters& c = st.conv.counters;
  writeln(st, u"  Maximum nest reached = " + num(c.max_nest));
  writeln(st, u"  Maximum queue reached = " + num(c.max_queue));
  writeln(st, u"  Dialog number = " + num(c.dialog_number));
  writeln(st, u"  Files processed = " + num(c.files_processed));
  writeln(st, u"  Total bytes in encountered files in one project round= " + num(c.total_bytes));
  writeln(st, u"  Millisecond(s) elapsed = " + with_thousands(tick_ms() - c.start_tick));
  writeln(st, u"  " + date_time_now());
}

// The rounds of one unit; returns false when the run ended without statistics.
bool run_rounds(EngineState& st) {
  RunParameters& run = st.conv.run;
  const Text unit = run.unit_name;
  for (;;) {
    if (st.host.control.projects_stopped) return false;
    ++st.conv.counters.round;
    shard_round_begins();
    st.conv.counters.max_nest = st.conv.nest.depth;
    st.conv.counters.max_queue = 0;
    st.conv.counters.files_processed = 0;
    run.processed_files.clear();

    if (!run.destination.empty() && run.save_to_disk == u"Y" && run.save_file_mode) {
      if (refuse_linked_destination(st)) return false;
      if (!IsFolder(run.destination) && !make_destination(st)) return false;
    }

    run.file_name = unit;
    st.host.progress_label = unit;
    reset_queue(st);
    if (run.project_events) append_event(st, unit, u"bop");
    run_queue(st);

    if (!run.skip_project) {
      st.conv.counters.total_bytes = 0;
      if (run.entry_is_folder)
        ProcessFolder(st, unit);
      else
        ConvertFileOfShard(st);
      if (st.host.control.projects_stopped) return true;
      run.sub_path.clear();
      unit_file_names(run);
      st.host.progress_label = unit;
      run.current_result_folder = run.destination;
      run.current_source_folder = run.umbrella;
    }

    if (run.project_events) insert_event_at_bottom(st, unit, u"eop");
    run.restart_project = false;
    st.host.control.text_terminated = false;
    run_queue(st);
    if (st.host.control.projects_stopped) return true;
    run.project_events = true;

    if (!run.restart_project) {
      print_block(st, u"TERMINATING PROJECT-UNIT " + unit);
      st.host.progress_label = kJobDone;
      return true;
    }
    writeln(st, u"RESTARTING PROJECT-UNIT " + unit);
  }
}

void go_steps(EngineState& st, const Text& entry, Text&& text, const Text& take, const Text& save) {
  RunParameters& run = st.conv.run;
  const bool disk_requested = upper(take) == u"Y";
  run.entry = entry;
  st.conv.current_text = std::move(text);  // a big screen text is not held twice
  run.save_to_disk = upper(save);

  // A disk entry is made absolute before it is split.
  const bool disk_entry = disk_requested || (st.conv.current_text.empty() && EntryExists(entry));
  if (disk_entry && !entry.empty()) run.entry = absolute_entry(entry);
  run.entry_exists = EntryExists(run.entry);

  NameUnit(st, run.entry);
  shard_unit_begins();
  unit_file_names(run);
  st.host.progress_label = run.unit_name;

  if (disk_requested) {
    if (!run.entry_exists) {
      writeln(st, u"File of folder " + entry + CRLF + u"does not exist.");
      return;
    }
    run.take_from_disk = true;
  } else if (!st.conv.current_text.empty()) {
    run.take_from_disk = false;
    run.entry_is_folder = false;
  } else if (!run.entry_exists) {
    return;
  } else {
    run.take_from_disk = true;
  }

  if (run.take_from_disk && entry_kind(run.entry) == EntryKind::other) {
    // A pipe, a device or a socket would block or never end: it is no source.
    report_and_show(st,
                    u"Source " + run.entry + u" is not a regular file or a folder." + CRLF + u"It is not converted.");
    return;
  }

  if (run.take_from_disk) {
    // A file standing where the result root must go is removed, but only when
    // results are to be written: a run that writes nothing deletes nothing.
    const Text& d = run.destination;
    if (run.save_to_disk == u"Y" && refuse_linked_destination(st)) return;
    if (run.save_to_disk == u"Y" && EntryExists(d) && !IsFolder(d)) {
      DeleteFile(d);
      if (EntryExists(d)) {
        report_and_show(st, u"File " + d + u" must be a folder." + CRLF + u"Cannot delete it.");
        return;
      }
      writeln(st, u"Deleted the file " + d + CRLF + u"that stood where the result folder must be.");
    }
    run.entry_is_folder = IsFolder(run.entry);
  }

  writeln(st, u"STARTING PROJECT-UNIT " + run.unit_name + u"  " + date_time_now());
  writeln(st, u"RESULT NAME: " + CRLF + run.result_name);
  writeln(st, run.take_from_disk ? u"processing from disk" : u"processing from screen");
  writeln(st, u"Dialog number = " + num(st.conv.counters.dialog_number));

  run.save_file_mode = true;
  st.conv.counters.round = 0;
  st.conv.counters.start_tick = tick_ms();
  run.folder_depth = 0;

  if (run_rounds(st)) write_statistics(st);
}

}  // namespace

void run_queue(EngineState& st) {
  if (st.host.control.projects_stopped) return;
  st.host.control.text_terminated = false;
  if (st.conv.queue.count > 0) proc_Queue(st);
  reset_queue(st);
}

void Go(EngineState& st, const Text& entry, Text text, const Text& take, const Text& save) {
  if (st.host.control.projects_stopped) return;
  // Go is never re-entered: a host that calls it while a run yields is ignored.
  if (st.host.control.go_running) return;
  struct Running {
    bool& flag;
    explicit Running(bool& f) : flag(f) { flag = true; }
    ~Running() { flag = false; }
  } running(st.host.control.go_running);
  // The result root is held open for one unit only: the next Go looks again.
  struct CloseRoot {
    ResultRoot& root;
    ~CloseRoot() { root.close(); }
  } close_root{st.conv.result_root};
  st.conv.result_root.close();
  try {
    go_steps(st, entry, std::move(text), take, save);
  } catch (...) {
    st.host.progress_label = kJobDone;
    CaughtError e = current_error();
    keep_error(st, e);
    const Text location = u"in \"Tolvo's FILE/FOLDER-PROJECT-UNIT\" command ... ";
    show_kept_error(st, location);
    // The console (the only channel of a host without message boxes) gets the
    // same text, and the flags end the text, or for any error but a text
    // error the run, as a caught error does elsewhere.
    st.host.control.text_terminated = true;
    if (e.number != kTextError) st.host.control.projects_stopped = true;
    try {
      flush_console(st);  // the report starts a write of its own
      print_block(st, u"E x c e p t i o n :   " + num(e.number) + u" " + e.description + CRLF + u"in: " +
                          st.conv.step_text + CRLF + location);
      send_run_report(st, e.number, e.description);
    } catch (...) {
      // The console itself failed: the message box above is all that can be shown.
    }
  }
}

}  // namespace morvane

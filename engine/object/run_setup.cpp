// The host's settings for where results go and which files of a tree are
// converted; per thread, like the host's hooks.
#include "engine/object/run_setup.h"

#include <utility>

#include "engine/model/engine_state.h"
#include "engine/program/variables.h"
#include "morvane/qocomp.h"
#include "morvane/run_setup.h"

namespace morvane {

namespace {
thread_local Text t_result_folder;
thread_local std::function<bool(const std::u16string&)> t_keep;
// The shard: which positions this run converts, the next position, and where
// the current unit's count began.
thread_local int64_t t_shard_index = 0;
thread_local int64_t t_shard_count = 1;
thread_local int64_t t_next_position = 0;
thread_local int64_t t_unit_start = 0;
thread_local std::function<void(int64_t, FileMark)> t_marks;
thread_local int64_t t_changed_since = -1;
thread_local int64_t t_unchanged = 0;
}  // namespace

void set_result_folder(const std::u16string& folder) { t_result_folder = folder; }

void set_source_filter(std::function<bool(const std::u16string&)> keep) { t_keep = std::move(keep); }

void set_shard(int64_t index, int64_t count) {
  if (count < 1 || index < 0 || index >= count) index = 0, count = 1;
  t_shard_index = index;
  t_shard_count = count;
  t_next_position = 0;
  t_unit_start = 0;
}

void set_file_marks(std::function<void(int64_t, FileMark)> marks) { t_marks = std::move(marks); }

void set_changed_only(int64_t since) {
  t_changed_since = since < 0 ? -1 : since;
  t_unchanged = 0;
}

int64_t unchanged_files() { return t_unchanged; }

std::vector<std::u16string> included_files(qocomp& engine) {
  (void)engine;  // the engine's state is the thread's
  return thread_engine_state().conv.included_files;
}

void set_schema_variable(qocomp& engine, const std::u16string& name, const std::u16string& value) {
  (void)engine;  // the engine's state is the thread's
  SetVariable(thread_engine_state(), name, value);
}

const Text& host_result_folder() { return t_result_folder; }

bool host_keeps_source(const Text& path_below_source) { return !t_keep || t_keep(path_below_source); }

bool shard_takes_next_file(int64_t& position) {
  position = t_next_position++;
  if (position % t_shard_count == t_shard_index) return true;
  if (t_marks) t_marks(position, FileMark::passed);
  return false;
}

int64_t changed_only_since() { return t_changed_since; }

void count_unchanged_file() { ++t_unchanged; }

void mark_file(int64_t position, bool begins) {
  if (t_marks) t_marks(position, begins ? FileMark::begins : FileMark::ends);
}

void shard_unit_begins() { t_unit_start = t_next_position; }

void shard_round_begins() { t_next_position = t_unit_start; }

}  // namespace morvane

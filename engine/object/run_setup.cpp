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
}  // namespace

void set_result_folder(const std::u16string& folder) { t_result_folder = folder; }

void set_source_filter(std::function<bool(const std::u16string&)> keep) { t_keep = std::move(keep); }

void set_schema_variable(qocomp& engine, const std::u16string& name, const std::u16string& value) {
  (void)engine;  // the engine's state is the thread's
  SetVariable(thread_engine_state(), name, value);
}

const Text& host_result_folder() { return t_result_folder; }

bool host_keeps_source(const Text& path_below_source) { return !t_keep || t_keep(path_below_source); }

}  // namespace morvane

// Internal header of the morvane engine.
// Run parameters and statistics set by Go.
#pragma once

#include "engine/base/text.h"

namespace morvane {

/// Names and switches of the project unit that Go runs.
struct RunParameters {
  Text entry;
  bool take_from_disk = false;
  Text save_to_disk;
  bool entry_exists = false;
  bool entry_is_folder = false;
  Text unit_name;    ///< N
  Text umbrella;     ///< U
  Text destination;  ///< D
  Text result_name;  ///< R
  Text base_name;
  Text extension;
  Text file_name;
  Text sub_path;
  Text processed_files;
  Text result_folder_name = u"RESULT_FILES";
  Text result_base;            ///< p_rbasic: base name of the result file (variables module)
  Text result_extension;       ///< p_rextension: extension of the result file (variables module)
  Text result_file;            ///< p_rfile: recomputed from the two above when a schema writes them
  Text current_source_folder;  ///< folder walk: umbrella joined with the relative path
  Text current_result_folder;  ///< folder walk: result root joined with the relative path
  int32_t folder_depth = 0;    ///< folder walk: levels entered
  bool save_file_mode = true;
  bool block_html_encoding = false;
  bool skip_project = false;
  bool project_events = false;
  bool restart_project = false;
};

struct RunCounters {
  int32_t dialog_number = 0;
  int32_t round = 0;
  int32_t files_processed = 0;
  int32_t total_bytes = 0;
  int32_t max_nest = 0;
  int32_t max_queue = 0;
  long long start_tick = 0;
  /// Writes refused or failed since the engine state was made (never reset by a
  /// round or a Go): the host's exit status reads it.
  int32_t failed_writes = 0;
};

}  // namespace morvane

// Public header of libmorvane: how a host places results and picks source files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "morvane/host.h"

namespace morvane {

class qocomp;

/// Results of a disk entry go beneath `folder` (a full path to a real folder)
/// instead of RESULT_FILES beside the entry: a file a.txt gives folder/a.txt,
/// a folder src gives folder/src/... `folder` is the result root of the scope
/// check. The empty text restores the default. Per thread; survives the
/// creation of new engine objects.
MORVANE_API void set_result_folder(const std::u16string& folder);

/// Chooses the files of a folder walk: `keep` gets each file's path below the
/// folder given to Go ("a.c", "sub/b.c"); a file it refuses is neither
/// converted nor copied. An empty function keeps every file. Per thread.
MORVANE_API void set_source_filter(std::function<bool(const std::u16string&)> keep);

/// Converts only one shard of the files of the following runs. Each file a
/// folder walk meets (after the source filter) and each file unit given to Go
/// gets the next walk position, counted from 0 across all later Go calls in
/// the walk's sorted order; the file at position p is converted when
/// p % count == index, and every other file is passed over as if the source
/// filter refused it. Folder and project events run in every shard. A round
/// that starts again (restart_project) counts its files from the position its
/// Go began with, so each round splits the same way. Calling it restarts the
/// count; set_shard(0, 1), the default, converts every file. Per thread.
MORVANE_API void set_shard(int64_t index, int64_t count);

/// What a run does with the file at a walk position.
enum class FileMark {
  passed,  ///< another shard's file: not converted here
  begins,  ///< about to be converted: its console text follows
  ends,    ///< converted (or given up): its console text is complete
};

/// Called with every walk position as the run meets it, so that a host can
/// tell each file's console text apart from the text of folder and project
/// events. An empty function turns the calls off. Per thread.
MORVANE_API void set_file_marks(std::function<void(int64_t position, FileMark mark)> marks);

/// Incremental runs: from the next file on, a file that falls to this run's
/// shard is passed over unconverted when its result under the file's own name
/// (the result of a schema that renames none) exists beneath the result root
/// as a regular file, its time of last change after the file's own (and the
/// link's, for a link) and after `since` (nanoseconds since 1970: the newest
/// of what else the results depend on, such as the schema file). A file whose
/// result the schema renames (p_rbasic, p_rextension) or leaves empty has no
/// such result and is always converted. A negative `since` turns it off, the
/// default. Calling it restarts the count of unchanged_files(). Per thread.
MORVANE_API void set_changed_only(int64_t since);

/// How many files were passed over as unchanged since set_changed_only.
MORVANE_API int64_t unchanged_files();

/// The files that INCL has read (or tried to read: a missing file included
/// nothing) on the engine's state, first read first, each once. Asked right
/// after compiling a schema: the files the compiled schema depends on.
MORVANE_API std::vector<std::u16string> included_files(qocomp& engine);

/// Sets the schema variable `name` to `value` on the engine's state, as an
/// assignment of the schema would.
MORVANE_API void set_schema_variable(qocomp& engine, const std::u16string& name, const std::u16string& value);

}  // namespace morvane

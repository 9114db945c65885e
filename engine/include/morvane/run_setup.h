// Public header of libmorvane: how a host places results and picks source files.
#pragma once

#include <functional>
#include <string>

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

/// Sets the schema variable `name` to `value` on the engine's state, as an
/// assignment of the schema would.
MORVANE_API void set_schema_variable(qocomp& engine, const std::u16string& name, const std::u16string& value);

}  // namespace morvane

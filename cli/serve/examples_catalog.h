// The examples the page offers: the folders of the examples folder that hold
// a schema.txt and one text source beside it.
#pragma once

#include <string>
#include <vector>

namespace morvane::serve {

/// One example, ready for the page's boxes.
struct Example {
  std::string name;    ///< the folder's name
  std::string schema;  ///< schema.txt, UTF-8
  std::string text;    ///< the source file, UTF-8
  std::string source;  ///< the source file's name
};

/// The examples beneath `folder`, in name order. A folder is one when it
/// holds schema.txt and exactly one file named source.* whose bytes are
/// UTF-8 text (no NUL) of at most `max_bytes`; folder trees and binary
/// sources are left out.
std::vector<Example> load_examples(const std::string& folder, size_t max_bytes);

/// The examples folder used without --examples: the installed one, else the
/// one of an installed tree moved elsewhere, else the repository's beside the
/// build folder of `program`; empty when none is there.
std::string default_examples_folder(const std::string& program);

/// Whether `bytes` is valid UTF-8.
bool is_utf8(std::string_view bytes);

}  // namespace morvane::serve

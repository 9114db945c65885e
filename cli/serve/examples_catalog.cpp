// Reading the examples folder once, when the host starts. Tested in
// tests/serve_test.cpp.
#include "examples_catalog.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#ifndef MORVANE_EXAMPLES_DIR
// When no examples folder is built in, the name is empty and default_examples_folder goes straight
// to the folders found beside the program.
#define MORVANE_EXAMPLES_DIR ""
#endif

namespace morvane::serve {

namespace fs = std::filesystem;

namespace {

// Fails for anything but a regular file, for a size above max_bytes or one that cannot be read; a
// read that stopped at end of file still counts as success.
bool read_file(const fs::path& path, size_t max_bytes, std::string& out) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > max_bytes || ec) return false;
  std::ifstream in(path, std::ios::binary);
  out.assign(std::istreambuf_iterator<char>(in), {});
  return static_cast<bool>(in) || in.eof();
}

bool is_text(std::string_view bytes) { return bytes.find('\0') == std::string_view::npos && is_utf8(bytes); }

}  // namespace

bool is_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // n is the count of continuation bytes the lead byte announces, for example 0xC3 >> 5 == 6
    // gives 1; a stray continuation byte or 0xF8 and above gives 0.
    const size_t n = (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 0;
    // A sequence needs n bytes after position i, so one cut off at the end of the text fails here.
    if (n == 0 || n >= s.size() - i) return false;
    uint32_t code = n == 1 ? c & 0x1F : n == 2 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      code = (code << 6) | (d & 0x3F);
    }
    // No overlong form, no surrogate, nothing beyond U+10FFFF.
    static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // For example C0 80 decodes to 0, below kLeast[1] of 0x80, so the overlong form is refused.
    if (code < kLeast[n] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    i += n + 1;
  }
  return true;
}

std::vector<Example> load_examples(const std::string& folder, size_t max_bytes) {
  std::vector<Example> examples;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    // is_directory follows a link, so links to folders are left out by their own test.
    if (!entry.is_directory(ec) || entry.is_symlink(ec)) continue;
    Example e;
    e.name = entry.path().filename().string();
    if (!read_file(entry.path() / "schema.txt", max_bytes, e.schema) || !is_text(e.schema)) continue;
    int sources = 0;
    fs::path source;
    // Every entry whose name without extension is "source" counts, so source.txt beside source.md
    // leaves the example out.
    for (const auto& file : fs::directory_iterator(entry.path(), ec)) {
      if (file.path().stem() == "source") {
        ++sources;
        source = file.path();
      }
    }
    if (sources != 1 || !read_file(source, max_bytes, e.text) || !is_text(e.text)) continue;
    e.source = source.filename().string();
    examples.push_back(std::move(e));
  }
  // The directory iterator gives no order, so the list is sorted for a stable page.
  std::sort(examples.begin(), examples.end(), [](const Example& a, const Example& b) { return a.name < b.name; });
  return examples;
}

std::string default_examples_folder(const std::string& program) {
  std::error_code ec;
  const fs::path installed = MORVANE_EXAMPLES_DIR;
  if (!installed.empty() && fs::is_directory(installed, ec)) return installed.string();
  // An installed tree moved elsewhere keeps its examples in share/ beside bin/;
  // a build folder sits beside the repository's examples/.
  const fs::path above = fs::weakly_canonical(fs::path(program), ec).parent_path().parent_path();
  for (const fs::path& beside : {above / "share/morvane/examples", above / "examples"})
    if (fs::is_directory(beside, ec)) return fs::canonical(beside, ec).string();
  return std::string();
}

}  // namespace morvane::serve

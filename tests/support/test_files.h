// Files for tests: reading and writing whole files as bytes, the shipped
// examples, and a folder tree as a map that compares in one step.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace morvane::test_support {

/// The bytes of a file; empty when it cannot be read.
inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Writes `bytes` as the whole file; its folder must be there already.
inline void put_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

/// Writes `bytes` as the whole file, making its missing folders first.
inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  put_file(path, bytes);
}

/// A path below the shipped examples/ folder of the source tree.
inline std::string example(const std::string& rel) { return std::string(MORVANE_SOURCE_DIR) + "/examples/" + rel; }

/// Whether tree() lists a `.keep` file (it keeps an empty folder in the
/// repository; hidden, so a run never walks it).
enum class KeepFiles { listed, left_out };

/// Every entry below `root` by its relative path: files with their bytes,
/// folders with an empty text and a trailing "/"; nothing when `root` is
/// missing.
inline std::map<std::string, std::string> tree(const std::string& root, KeepFiles keep = KeepFiles::listed) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    if (e.is_directory())
      files[rel + "/"] = "";
    else if (keep == KeepFiles::listed || e.path().filename() != ".keep")
      files[rel] = file_text(e.path());
  }
  return files;
}

}  // namespace morvane::test_support

// The end-to-end case format of tests/cases/: one folder per case with
// schema.txt and either input.txt (a text converted from the screen or
// standard input) or source/ (a unit on disk), the expected output beside
// them (expected.txt, expected_tree/, expected_folders.txt) and optional
// files that set up or check a run (codec.txt, unit.txt, args.txt, ...).
// The readers here are shared by every test that runs these cases.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace morvane::test_support {

namespace fs = std::filesystem;

inline fs::path cases_root() { return fs::path(MORVANE_SOURCE_DIR) / "tests" / "cases"; }

/// The bytes of a file; false when it cannot be read.
inline bool read_bytes(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

/// The cases whose folder name starts with `prefix` (all when empty): those
/// with a source/ tree when `disk`, the others otherwise; sorted by name.
inline std::vector<std::string> case_names(bool disk, const std::string& prefix = std::string()) {
  std::vector<std::string> names;
  if (!fs::is_directory(cases_root())) return names;
  for (const auto& entry : fs::directory_iterator(cases_root())) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && name.rfind(prefix, 0) == 0 && fs::exists(entry.path() / "schema.txt") &&
        fs::is_directory(entry.path() / "source") == disk)
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

/// Every file below `root` as (relative path, bytes), and every folder. A
/// `.keep` file (it keeps an empty folder in the repository) is left out.
inline void snapshot(const fs::path& root, std::map<std::string, std::string>& files, std::set<std::string>& folders) {
  if (!fs::is_directory(root)) return;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(entry.path(), root).generic_string();
    if (entry.is_directory()) {
      folders.insert(rel);
    } else if (entry.path().filename() != ".keep") {
      std::string bytes;
      read_bytes(entry.path(), bytes);
      files[rel] = bytes;
    }
  }
}

/// A case's folder name as a test name.
inline std::string case_test_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace morvane::test_support

// The library's classes for the C-linkage entry points: a factory by class
// name, the count of live objects, and a small per-user registry file in
// which the classes are registered (one "class<TAB>library" line each).
// Tested in registration_test.cpp.
#include "engine/object/registration.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "morvane/disk_variables.h"
#include "morvane/qocomp.h"

namespace morvane {

namespace {

// The one process-wide count the unload question needs.
std::atomic<int> g_live_objects{0};

constexpr const char* kClasses[] = {"qocomp", "Disk_variables"};

bool is_our_class_line(const std::string& line) {
  for (const char* c : kClasses) {
    std::string prefix = std::string(c) + "\t";
    if (line.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

// Reads the registry lines that belong to other libraries' classes.
std::vector<std::string> foreign_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && !is_our_class_line(line)) lines.push_back(line);
  return lines;
}

// Writes the file through a temporary beside it and a rename.
std::string write_lines(const std::string& path, const std::vector<std::string>& lines) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (ec) return "Cannot create the folder of " + path + ": " + ec.message();
  std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    for (const auto& l : lines) out << l << '\n';
    out.flush();
    if (!out) return "Cannot write " + temp;
  }
  fs::rename(temp, path, ec);
  if (ec) return "Cannot replace " + path + ": " + ec.message();
  return {};
}

}  // namespace

void object_created() { ++g_live_objects; }
void object_destroyed() { --g_live_objects; }
int live_objects() { return g_live_objects.load(); }

void* create_object(const std::string& class_name) {
  if (class_name == "qocomp") return new qocomp();
  if (class_name == "Disk_variables") {
    object_created();
    return new Disk_variables();
  }
  return nullptr;
}

bool destroy_object(const std::string& class_name, void* object) {
  if (class_name == "qocomp") {
    delete static_cast<qocomp*>(object);
    return true;
  }
  if (class_name == "Disk_variables") {
    if (object) {
      delete static_cast<Disk_variables*>(object);
      object_destroyed();
    }
    return true;
  }
  return false;
}

std::string registry_path() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) return std::string(xdg) + "/morvane/registry";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.config/morvane/registry";
  return {};
}

std::string register_classes(const std::string& library_path) {
  std::string path = registry_path();
  if (path.empty()) return "No per-user configuration folder (HOME is not set).";
  auto lines = foreign_lines(path);
  for (const char* c : kClasses) lines.push_back(std::string(c) + "\t" + library_path);
  return write_lines(path, lines);
}

std::string unregister_classes() {
  std::string path = registry_path();
  if (path.empty()) return "No per-user configuration folder (HOME is not set).";
  if (!std::filesystem::exists(path)) return {};
  return write_lines(path, foreign_lines(path));
}

}  // namespace morvane

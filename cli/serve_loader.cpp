/*
 * Loads the web host module at run time for `serve`. It looks for the shared object beside the
 * running program, first under the build-configured name and then under the plain file name,
 * resolves its C entry and calls it with the arguments. The first candidate that exists and loads
 * is used. When none loads, the last loader error is reported, or the first path when no candidate
 * exists.
 */
#include "serve_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "serve/own_program.h"

namespace morvane::cli {

namespace {

constexpr int kExitError = 1;
constexpr const char* kModule = "morvane-serve.so";
constexpr const char* kEntry = "morvane_serve_entry";
using Entry = int (*)(int, const char* const*);

void say(const std::string& text) {
  const std::string line = "morvane: serve: " + text + "\n";
  (void)!::write(2, line.data(), line.size());
}

}  // namespace

std::vector<std::string> serve_module_candidates(const std::string& program) {
  const size_t slash = program.rfind('/');
  // "/usr/bin/morvane" gives folder "/usr/bin"; "/morvane" gives "/", whose base is the empty text
  // so the paths do not start with "//"; a name without a slash uses ".".
  const std::string folder = slash == std::string::npos ? "." : program.substr(0, slash == 0 ? 1 : slash);
  const std::string base = folder == "/" ? "" : folder;
  return {base + "/" + MORVANE_SERVE_MODULE_FROM_BIN, base + "/" + kModule};
}

int run_serve(const std::vector<std::string>& args) {
  const std::vector<std::string> candidates = serve_module_candidates(morvane::serve::own_program_path());
  std::string tried;
  std::string loaded;
  void* module = nullptr;
  for (const std::string& path : candidates) {
    // A missing file is skipped silently; one that exists but fails to load records the loader's
    // error, and the next candidate is tried.
    if (::access(path.c_str(), F_OK) != 0) continue;
    module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module) {
      loaded = path;
      break;
    }
    const char* why = ::dlerror();
    tried = why ? why : path + ": cannot be loaded";
  }
  if (!module) {
    say("the web host is not installed (" + (tried.empty() ? "no " + candidates.front() : tried) + ")");
    return kExitError;
  }
  // The pointer type must match the (int, const char* const*) signature of morvane_serve_entry.
  const auto entry = reinterpret_cast<Entry>(::dlsym(module, kEntry));
  if (!entry) {
    say(loaded + " is no web host module of this tool");
    return kExitError;
  }
  // The pointers borrow the strings of args, which outlive the call.
  std::vector<const char*> argv;
  argv.reserve(args.size());
  for (const std::string& a : args) argv.push_back(a.c_str());
  // (the module stays loaded until the tool exits)
  return entry(static_cast<int>(argv.size()), argv.data());
}

}  // namespace morvane::cli

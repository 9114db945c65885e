// The library's C-linkage registration entry points, thin wrappers over
// registration.cpp. Results follow the component convention: 0 is success.
#include <dlfcn.h>

#include <string>

#include "engine/object/registration.h"
#include "morvane/qocomp.h"

namespace {

std::string this_library_path() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&this_library_path), &info) && info.dli_fname) return info.dli_fname;
  return "libmorvane.so";
}

}  // namespace

extern "C" {

/// A class factory: creates and frees objects of one class.
struct morvane_class_factory {
  const char* class_name;
  void* (*create)(void);
  void (*destroy)(void* object);
};

namespace {
void* create_qocomp() { return morvane::create_object("qocomp"); }
void destroy_qocomp(void* o) { morvane::destroy_object("qocomp", o); }
void* create_disk() { return morvane::create_object("Disk_variables"); }
void destroy_disk(void* o) { morvane::destroy_object("Disk_variables", o); }
const morvane_class_factory kFactories[] = {
    {"qocomp", &create_qocomp, &destroy_qocomp},
    {"Disk_variables", &create_disk, &destroy_disk},
};
}  // namespace

/// Sets `*factory` to the factory of the class named `class_name`; 0 on
/// success, -1 for an unknown class or a null argument.
MORVANE_API int DllGetClassObject(const char* class_name, const morvane_class_factory** factory) {
  if (!class_name || !factory) return -1;
  for (const auto& f : kFactories) {
    if (std::string(class_name) == f.class_name) {
      *factory = &f;
      return 0;
    }
  }
  *factory = nullptr;
  return -1;
}

/// 1 (true) when no object of the library is alive, else 0.
MORVANE_API int DllCanUnloadNow(void) { return morvane::live_objects() == 0 ? 1 : 0; }

/// Registers the library's classes in the per-user registry file; 0 on success.
MORVANE_API int DllRegisterServer(void) { return morvane::register_classes(this_library_path()).empty() ? 0 : -1; }

/// Removes the library's classes from the per-user registry file; 0 on success.
MORVANE_API int DllUnregisterServer(void) { return morvane::unregister_classes().empty() ? 0 : -1; }

}  // extern "C"

// Internal header of the morvane engine.
// The library's classes: creation by class name, the count of live objects
// and the per-user registry file of the registration entry points.
#pragma once

#include <string>

namespace morvane {

/// Counts engine objects alive in the process (all threads).
void object_created();
void object_destroyed();
int live_objects();

/// Creates an object of the class named `class_name` ("qocomp" or
/// "Disk_variables"); null for an unknown name. Free it with destroy_object.
void* create_object(const std::string& class_name);
/// Frees an object made by create_object; false for an unknown name.
bool destroy_object(const std::string& class_name, void* object);

/// The per-user registry file: $XDG_CONFIG_HOME/morvane/registry, else
/// $HOME/.config/morvane/registry; empty when neither variable is set.
std::string registry_path();
/// Writes one line "class<TAB>library" per class of the library into the
/// registry file, replacing earlier lines of those classes. Empty on success,
/// else a message.
std::string register_classes(const std::string& library_path);
/// Removes the lines of the library's classes from the registry file.
std::string unregister_classes();

}  // namespace morvane

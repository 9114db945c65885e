// Disk variables: named handles on open files. (Placeholder until the module lands.)
#include "morvane/disk_variables.h"

namespace morvane {

struct Disk_variables::Impl {};

Disk_variables::Disk_variables() : impl_(std::make_unique<Impl>()) {}
Disk_variables::~Disk_variables() = default;

}  // namespace morvane

// The holder of the runtime's indexes: a copy starts empty, an assignment
// drops what the target held.
#include "engine/model/runtime_indexes.h"

namespace morvane {

RuntimeCacheHolder::RuntimeCacheHolder() = default;
RuntimeCacheHolder::~RuntimeCacheHolder() = default;
RuntimeCacheHolder::RuntimeCacheHolder(const RuntimeCacheHolder&) {}
RuntimeCacheHolder& RuntimeCacheHolder::operator=(const RuntimeCacheHolder&) {
  cache.reset();
  return *this;
}

}  // namespace morvane

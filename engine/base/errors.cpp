// The one place where an exception in flight becomes an error number and a
// description (engine errors keep theirs; the standard library's become the
// classic numbers).
#include "engine/base/errors.h"

#include <new>
#include <stdexcept>

namespace morvane {

CaughtError current_error() {
  try {
    throw;
  } catch (const EngineError& e) {
    return {e.number(), e.description()};
  } catch (const std::bad_alloc&) {
    return {kErrOutOfMemory, u"Out of memory"};
  } catch (const std::out_of_range& e) {
    return {kErrSubscript, u"Subscript out of range: " + u(e.what())};
  } catch (const std::exception& e) {
    return {kErrInvalidCall, u"Invalid procedure call or argument: " + u(e.what())};
  } catch (...) {
    return {kErrInvalidCall, u"Invalid procedure call or argument"};
  }
}

}  // namespace morvane

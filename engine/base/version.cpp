// The engine's version text, from the project's version.
#include "engine/base/version.h"

namespace morvane {

Text VersionText() {
  Text t = u"Morvane Version ";
  t += num(MORVANE_VERSION_MAJOR);
  t += u".";
  t += num(MORVANE_VERSION_MINOR);
  t += u".";
  t += num(MORVANE_VERSION_PATCH);
  t += u". ";
  t += kLibraryDescription;
  return t;
}

}  // namespace morvane

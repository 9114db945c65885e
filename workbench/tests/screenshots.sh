#!/usr/bin/env bash
# Pictures of the workbench on a real X server (Xvfb): the highlighted schema
# with a faulty line marked, and the escape dialog after "add". Run by hand:
#   workbench/tests/screenshots.sh [BUILD_DIR]
# The PNGs go to workbench/tests/screenshots/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
program=$build/workbench/quor_screenshots
if [ ! -x "$program" ]; then
  cmake --build "$build" --target quor_screenshots
fi
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x800x24" "$program" "$here/screenshots"
ls -l "$here/screenshots"

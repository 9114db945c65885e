#!/usr/bin/env bash
# T1 through the engine: SRC_DIR OUT_DIR. The engine writes its results to
# RESULT_FILES/<srcname>/ beside SRC_DIR; a rename on the same file system
# makes that folder OUT_DIR. J2's schema stands beside this script.
set -e
here="$(cd "$(dirname "$0")" && pwd)"
src="${1%/}"
res="$(dirname "$src")/RESULT_FILES"
rm -rf "${res:?}/$(basename "$src")"      # left over by an interrupted run
"${MORVANE:-morvane}" --quiet "$here/J2.schema" "$src"
mv "$res/$(basename "$src")" "$2"
rmdir "$res" 2> /dev/null || true

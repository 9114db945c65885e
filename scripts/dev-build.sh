#!/usr/bin/env bash
# Developer build: one shared build folder, serialized with a lock so that
# several people (or helpers) can build the same tree at once.
# Usage: scripts/dev-build.sh [ninja targets...]
set -uo pipefail
cd "$(dirname "$0")/.."
exec 9>/tmp/morvane-build.lock
flock 9
if [ ! -f build-dev/build.ninja ]; then
  cmake -S . -B build-dev -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORVANE_BUILD_BENCH=OFF >/dev/null || exit 1
fi
cmake --build build-dev -- -k 0 "$@"

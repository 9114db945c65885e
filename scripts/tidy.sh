#!/usr/bin/env bash
# clang-tidy with the project's .clang-tidy over the engine, the files layer
# and the tool (or the files given), against a build folder's compile
# commands. Exit status 1 on any finding. Over everything it takes minutes:
# the test script runs it on the files layer only.
#   scripts/tidy.sh [-p BUILD] [FILE ...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
if [ "${1:-}" = "-p" ]; then build=$2; shift 2; fi
if [ $# -eq 0 ]; then
  mapfile -t files < <(git ls-files 'engine/*.cpp' 'files/*.cpp' 'cli/*.cpp' | grep -v '_test\.cpp$')
else
  files=("$@")
fi
out=$(clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option "${files[@]}" 2>/dev/null | grep -E '(warning|error):' || true)
if [ -n "$out" ]; then
  echo "$out"
  echo "tidy: $(echo "$out" | wc -l) findings"
  exit 1
fi
echo "tidy: no findings in ${#files[@]} files"

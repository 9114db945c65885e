#!/usr/bin/env bash
# Sets up, builds the release tool and runs it on a shipped example.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target morvane_cli >/dev/null
./build/morvane examples/html_escape/schema.txt - < examples/html_escape/source.txt

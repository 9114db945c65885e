#!/usr/bin/env bash
# J3 through the engine: standard input to standard output.
here="$(cd "$(dirname "$0")" && pwd)"
exec "${MORVANE:-morvane}" --quiet "$here/J3.schema" -

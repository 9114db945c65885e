#!/usr/bin/env bash
# J3 through the engine: standard input to standard output.
here="$(cd "$(dirname "$0")" && pwd)"
exec "${MORVANE:-morvane}" --quiet --encoding latin1 "$here/J3.schema" -

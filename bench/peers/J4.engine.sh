#!/usr/bin/env bash
# J4 through the engine: standard input to standard output.
here="$(cd "$(dirname "$0")" && pwd)"
exec "${MORVANE:-morvane}" --quiet "$here/J4.schema" -

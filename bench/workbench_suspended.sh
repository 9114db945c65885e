#!/usr/bin/env bash
# CPU of the workbench while a run is suspended, on a real X server (Xvfb):
# `quor SCHEMA SOURCE` with a schema that suspends the run as it compiles; after
# a settling pause the process's CPU time is read from /proc over SECONDS
# seconds. Goal: at most 2 % of one core. Run by hand:
#   bench/workbench_suspended.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
seconds=${2:-10}
quor=$(cd "$build" && pwd)/workbench/quor
[ -x "$quor" ] || { echo "no $quor: build the quor target first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '\\\\\n|suspend\n-a  .w :.& :"\\n"\n  .eot :.end\n' > "$work/schema.txt"
echo "one two three" > "$work/source.txt"

cat > "$work/run.sh" <<'SH'
#!/usr/bin/env bash
set -eu
quor=$1; work=$2; seconds=$3
QUOR_HOME=$work/home XDG_CONFIG_HOME=$work/config "$quor" "$work/schema.txt" "$work/source.txt" 2>/dev/null &
pid=$!
sleep 3
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
kill "$pid"
wait "$pid" 2>/dev/null || true
awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
  'BEGIN {printf "CPU while suspended: %.2f %% of one core over %d s (goal: at most 2 %%)\n", 100 * t / hz / s, s}'
SH
chmod +x "$work/run.sh"
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x800x24" "$work/run.sh" "$quor" "$work" "$seconds"

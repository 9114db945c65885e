#!/usr/bin/env bash
# The workbench's console with a big run, on a real X server (Xvfb): the same
# conversion of a SIZE_MB file by `quor SCHEMA SOURCE` with the default
# settings (every result also copied to the console) and with
# `|output_text_to_console.N`. The first should stay within 1.5 times the
# second. Run by hand:
#   bench/workbench_console.sh [BUILD_DIR] [SIZE_MB] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
size_mb=${2:-50}
rounds=${3:-3}
quor=$(cd "$build" && pwd)/workbench/quor
[ -x "$quor" ] || { echo "no $quor: build the quor target first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Lines of words, about 60 characters each.
python3 - "$work/big.txt" "$size_mb" <<'PY'
import sys
path, mb = sys.argv[1], int(sys.argv[2])
line = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda\n"
with open(path, "w") as f:
    f.write(line * (mb * 1024 * 1024 // len(line)))
PY
printf '\\\\\n-a  .w :.& :"\\n"\n  .eot :.end\n' > "$work/default.txt"
printf '\\\\\n|output_text_to_console.N\n-a  .w :.& :"\\n"\n  .eot :.end\n' > "$work/quiet.txt"

cat > "$work/run.sh" <<'SH'
#!/usr/bin/env bash
# Inside Xvfb: each variant in turn, the wall time of each run in ms.
set -eu
quor=$1; work=$2; rounds=$3
for ((r = 1; r <= rounds; r++)); do
  for v in default quiet; do
    start=$(date +%s%N)
    QUOR_HOME=$work/home XDG_CONFIG_HOME=$work/config "$quor" "$work/$v.txt" "$work/big.txt" 2>/dev/null || {
      echo "quor failed with status $? ($v)" >&2; exit 1; }
    echo "$v $(( ($(date +%s%N) - start) / 1000000 ))"
  done
done
SH
chmod +x "$work/run.sh"
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x800x24" "$work/run.sh" "$quor" "$work" "$rounds" > "$work/times.txt"

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
d=$(awk '$1=="default" {print $2}' "$work/times.txt" | median)
q=$(awk '$1=="quiet" {print $2}' "$work/times.txt" | median)
echo "size ${size_mb} MB, ${rounds} rounds, medians of the wall time:"
echo "  default console:             ${d} ms"
echo "  |output_text_to_console.N:   ${q} ms"
awk -v d="$d" -v q="$q" 'BEGIN {printf "  ratio: %.2f (goal: at most 1.50)\n", d / q}'

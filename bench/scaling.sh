#!/usr/bin/env bash
# Scaling checks of the engine, printed as ratios measured in one run:
#   1. doubling the input at most doubles the CPU time (+5 %), for J1..J4;
#   2. the J2 schema padded to 900 statements (extra nests that never become
#      current, keywords that never occur) at most 2x the plain J2 schema;
#   3. peak memory (max RSS) of a single-file conversion at most 3x the file size;
#   4. a folder tree of small files converts in time linear in the files, and
#      its peak memory does not grow with them beyond the processed-files list;
#   5. -j2 converts the kit's T1 tree in at most 0.6x the wall time of -j1,
#      with the same result tree.
# Times are CPU seconds (user+sys, to the microsecond), the best of -r
# repetitions; the doubling check runs the two sizes in interleaved pairs and
# takes the median of the pairs' ratios. The machine is shared and noisy, wall
# times mislead. Exit status 0 when every check holds.
#
#   bench/scaling.sh                       # 20M base size, 5 repetitions
#   bench/scaling.sh -s 20M -r 5 -f 10000  # larger
#   bench/scaling.sh -c 5 -t 10M           # only -j1 against -j2, on a 10M tree
#
# Options: -m MORVANE (default: morvane on the PATH, or $MORVANE)
#          -k KIT     the peer benchmark kit, for gen.py (default ../shared/bench-peers)
#          -w WORK    work folder (default /tmp/morvane-scaling)
#          -s SIZE    base corpus size given to gen.py (default 20M)
#          -r N       repetitions per measurement (default 5)
#          -f FILES   files of the large folder tree (default 10000)
#          -t TSIZE   size of the T1 tree corpus for -j1 against -j2 (default 20M)
#          -c CHECKS  the checks to run, by number (default 12345)
set -u
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
MORVANE="${MORVANE:-morvane}"
KIT="$root/../shared/bench-peers"
WORK=/tmp/morvane-scaling
SIZE=20M
REPS=5
FILES=10000
TSIZE=20M
CHECKS=12345
while getopts "m:k:w:s:r:f:t:c:" o; do
  case $o in
    m) MORVANE=$OPTARG ;;
    k) KIT=$OPTARG ;;
    w) WORK=$OPTARG ;;
    s) SIZE=$OPTARG ;;
    r) REPS=$OPTARG ;;
    f) FILES=$OPTARG ;;
    t) TSIZE=$OPTARG ;;
    c) CHECKS=$OPTARG ;;
    *) sed -n '2,26p' "$0"; exit 2 ;;
  esac
done
command -v "$MORVANE" >/dev/null || { echo "morvane not found: $MORVANE" >&2; exit 2; }
export LC_ALL=C
peers="$here/peers"
mkdir -p "$WORK/data"
data="$WORK/data"

runs() { [[ $CHECKS == *$1* ]]; }

# The result trees of earlier runs of a check are moved aside, not deleted,
# until its measurements end. On ext4 without a journal the kernel looks at
# every inode deleted a moment ago before it gives a new file one of its own,
# so a tree deleted just before a run makes that run's file making grow with
# the square of its files: the time of 4x the files came out 20x, and the
# hand-written C peer of the kit slows down the same way. These checks are
# about the engine's work, so their runs never follow a deletion: what is set
# aside is deleted when the script ends.
spent="$WORK/spent"
trap 'rm -rf "$spent"' EXIT
set_aside() {  # folders...: moved into $spent when they exist
  local d
  mkdir -p "$spent"
  for d in "$@"; do
    if [ -e "$d" ]; then mv "$d" "$(mktemp -d "$spent/XXXXXX")/"; fi
  done
}

# ---- corpora ----------------------------------------------------------------
if [[ $CHECKS == *[1234]* ]]; then
  for k in prose code; do
    [ -f "$data/$k-$SIZE.txt" ] || python3 "$KIT/gen.py" --size "$SIZE" --kind "$k" --out "$data" >/dev/null
    [ -f "$data/$k-2x$SIZE.txt" ] || cat "$data/$k-$SIZE.txt" "$data/$k-$SIZE.txt" >"$data/$k-2x$SIZE.txt"
  done
fi
corpus_of() { case $1 in J1 | J4) echo prose ;; *) echo code ;; esac; }

# run_once COMMAND...: "CPU_SECONDS MAX_RSS_KB" of one run. The CPU time is
# the waited children's, as the kernel accounts it to the microsecond; the
# peak memory is GNU time's for the command alone.
run_once() {
  python3 -c '
import resource, subprocess, sys
out = sys.argv[1]
r0 = resource.getrusage(resource.RUSAGE_CHILDREN)  # whatever ran before this process
subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out] + sys.argv[2:],
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, close_fds=False)
r = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = (r.ru_utime + r.ru_stime) - (r0.ru_utime + r0.ru_stime)
print("%.6f %s" % (cpu, open(out).read().split()[-1]))' "$WORK/time.txt" "$@"
}

# measure OUTVAR_CPU OUTVAR_RSS -- command...: best CPU s and largest max RSS (KB) of REPS runs
measure() {
  local __cpu=$1 __rss=$2 _best="" _rss=0 _i _c _m
  shift 2
  for ((_i = 0; _i < REPS; _i++)); do
    read -r _c _m < <(run_once "$@")
    if [ -z "$_best" ] || [ "$(echo "$_c < $_best" | bc -l)" = 1 ]; then _best=$_c; fi
    [ "$_m" -gt "$_rss" ] && _rss=$_m
  done
  printf -v "$__cpu" '%.3f' "$_best"
  printf -v "$__rss" '%s' "$_rss"
}
# median of the numbers given
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
engine() { "$MORVANE" --quiet "$@"; }
ratio() { echo "scale=3; $1 / $2" | bc -l | sed 's/^\./0./'; }
verdict() { # value limit (runs in a subshell: the summary counts the FAILs printed)
  if [ "$(echo "$1 <= $2" | bc -l)" = 1 ]; then echo ok; else echo FAIL; fi
}

# /usr/bin/time runs a program, not a function: a wrapper script per schema.
runner() {
  local f="$WORK/run-$1.sh"
  printf '#!/bin/sh\nexec "%s" --quiet "%s" - <"$1"\n' "$(command -v "$MORVANE")" "$2" >"$f"
  chmod +x "$f"
  echo "$f"
}

{
echo "# Engine scaling, $(date -u '+%Y-%m-%d %H:%M UTC'), base size $SIZE, best of $REPS, CPU s = user+sys; doubling: median of $REPS pair ratios"
echo

if runs 1; then
# ---- 1. doubling the input --------------------------------------------------
echo "## 1. Doubling the input (limit: ratio <= 2.10)"
echo
echo "| job | CPU s $SIZE | CPU s 2x$SIZE | median pair ratio | check |"
echo "|---|---:|---:|---:|---|"
for j in J1 J2 J3 J4; do
  c=$(corpus_of $j)
  r=$(runner $j "$peers/$j.schema")
  # Interleaved pairs, and the median of the pairs' ratios: outside load that
  # comes and goes hits both sizes of a pair alike.
  b1=""; b2=""; ratios=()
  for ((rep = 0; rep < REPS; rep++)); do
    read -r t1 _ < <(run_once "$r" "$data/$c-$SIZE.txt")
    read -r t2 _ < <(run_once "$r" "$data/$c-2x$SIZE.txt")
    ratios+=("$(echo "$t2 / $t1" | bc -l)")
    if [ -z "$b1" ] || [ "$(echo "$t1 < $b1" | bc -l)" = 1 ]; then b1=$t1; fi
    if [ -z "$b2" ] || [ "$(echo "$t2 < $b2" | bc -l)" = 1 ]; then b2=$t2; fi
  done
  printf -v t1 '%.3f' "$b1"
  printf -v t2 '%.3f' "$b2"
  printf -v q '%.3f' "$(median "${ratios[@]}")"
  echo "| $j | $t1 | $t2 | $q | $(verdict "$q" 2.10) |"
done
echo
fi
if runs 2; then
# ---- 2. the padded J2 schema ------------------------------------------------
padded="$WORK/J2-padded.schema"
{
  cat "$peers/J2.schema"
  have=$(grep -c '^  ' "$peers/J2.schema")
  n=$have
  nest=0
  while [ "$n" -lt 900 ]; do
    nest=$((nest + 1))
    echo "-pad$nest"
    for ((k = 1; k <= 10 && n < 900; k++)); do
      echo "  zqpad${nest}x$k.k :ZQPAD$nest"
      n=$((n + 1))
    done
  done
} >"$padded"
statements=$(grep -c '^  ' "$padded")
echo "## 2. J2 padded to $statements statements (limit: ratio <= 2.00)"
echo
r20=$(runner J2 "$peers/J2.schema")
r900=$(runner J2pad "$padded")
measure t1 m1 "$r20" "$data/code-$SIZE.txt"
measure t2 m2 "$r900" "$data/code-$SIZE.txt"
if ! cmp -s <(engine "$peers/J2.schema" - <"$data/code-$SIZE.txt") \
     <(engine "$padded" - <"$data/code-$SIZE.txt"); then
  echo "the padded schema changes the output: FAIL"
fi
q=$(ratio "$t2" "$t1")
echo "| schema | statements | CPU s | ratio | check |"
echo "|---|---:|---:|---:|---|"
echo "| J2 | $(grep -c '^  ' "$peers/J2.schema") | $t1 | 1.000 | |"
echo "| J2 padded | $statements | $t2 | $q | $(verdict "$q" 2.00) |"
echo
fi
if runs 3; then
# ---- 3. peak memory of a single-file conversion -----------------------------
echo "## 3. Peak memory of one file (limit: max RSS <= 3x the file size)"
echo
echo "Converted from standard input (\`morvane SCHEMA - < FILE\`) and as a file"
echo "(\`morvane SCHEMA FILE\`, the result written under RESULT_FILES beside it)."
echo
echo "| job | file MB | max RSS MB, stdin | ratio | max RSS MB, file | ratio | check |"
echo "|---|---:|---:|---:|---:|---:|---|"
mkdir -p "$WORK/single"
for j in J1 J2 J3 J4; do
  c=$(corpus_of $j)
  f="$data/$c-2x$SIZE.txt"
  r=$(runner $j "$peers/$j.schema")
  REPS_SAVED=$REPS; REPS=1
  measure t m "$r" "$f"
  single="$WORK/single/$c.txt"
  ln -f "$f" "$single" 2>/dev/null || cp "$f" "$single"
  measure t mf "$MORVANE" --quiet "$peers/$j.schema" "$single"
  REPS=$REPS_SAVED
  bytes=$(stat -c %s "$f")
  q=$(ratio "$((m * 1024))" "$bytes")
  qf=$(ratio "$((mf * 1024))" "$bytes")
  worst=$q
  [ "$(echo "$qf > $q" | bc -l)" = 1 ] && worst=$qf
  echo "| $j | $(ratio "$bytes" 1000000) | $(ratio "$((m * 1024))" 1000000) | $q | $(ratio "$((mf * 1024))" 1000000) | $qf | $(verdict "$worst" 3) |"
done
rm -rf "$WORK/single"
echo
fi
if runs 4; then
# ---- 4. a folder tree of small files ----------------------------------------
# FILES small files under 100 subfolders, and a tree of a quarter of them; the
# results are written under RESULT_FILES beside each tree, as a user would.
make_tree() { # folder count
  local dir=$1 count=$2 i
  [ -f "$dir/.done" ] && return
  rm -rf "$dir"
  mkdir -p "$dir"
  python3 - "$dir" "$count" "$data/code-$SIZE.txt" <<'EOF'
import os, sys
dir, count, src = sys.argv[1], int(sys.argv[2]), sys.argv[3]
text = open(src, 'rb').read()
step = 997
for i in range(count):
    sub = os.path.join(dir, "d%02d" % (i % 100))
    os.makedirs(sub, exist_ok=True)
    at = (i * step * 7) % (len(text) - 4000)
    at = text.index(b"\n", at) + 1
    end = text.index(b"\n", at + 600) + 1
    open(os.path.join(sub, "f%05d.c" % i), 'wb').write(text[at:end])
EOF
  touch "$dir/.done"
}
quarter=$((FILES / 4))
echo "## 4. A folder tree of small files (limits: time ratio <= 4.20 for 4x the files; RSS growth)"
echo
small="$WORK/tree-$quarter/src"
large="$WORK/tree-$FILES/src"
make_tree "$small" "$quarter"
make_tree "$large" "$FILES"
# Interleaved pairs, each run writing its results afresh (replacing 10,000
# earlier results costs the file system more than writing them, and the
# earlier results are set aside, see set_aside); the median
# of the pairs' ratios, the best time and the largest peak of each size.
b1=""; b2=""; m1=0; m2=0; ratios=()
for ((rep = 0; rep < REPS; rep++)); do
  set_aside "$WORK/tree-$quarter/RESULT_FILES" "$WORK/tree-$FILES/RESULT_FILES"
  read -r c1 r1 < <(run_once "$MORVANE" --quiet "$peers/J2.schema" "$small")
  read -r c2 r2 < <(run_once "$MORVANE" --quiet "$peers/J2.schema" "$large")
  ratios+=("$(echo "$c2 / $c1" | bc -l)")
  if [ -z "$b1" ] || [ "$(echo "$c1 < $b1" | bc -l)" = 1 ]; then b1=$c1; fi
  if [ -z "$b2" ] || [ "$(echo "$c2 < $b2" | bc -l)" = 1 ]; then b2=$c2; fi
  [ "$r1" -gt "$m1" ] && m1=$r1
  [ "$r2" -gt "$m2" ] && m2=$r2
done
printf -v t1 '%.3f' "$b1"
printf -v t2 '%.3f' "$b2"
written=$(find "$WORK/tree-$FILES" -path '*RESULT_FILES*' -type f | wc -l)
printf -v q '%.3f' "$(median "${ratios[@]}")"
growth=$((m2 - m1))
# The processed-files list holds each upper-cased name and a line feed (UTF-16),
# about 2 x 30 bytes per file here; allow 4x that for allocator slack.
allowed=$(((FILES - quarter) * 2 * 30 * 4 / 1024))
echo "| files | CPU s | max RSS MB | result files |"
echo "|---:|---:|---:|---:|"
echo "| $quarter | $t1 | $(ratio "$m1" 1024) | |"
echo "| $FILES | $t2 | $(ratio "$m2" 1024) | $written |"
echo
echo "- time ratio $FILES/$quarter files (median of $REPS pairs): $q ($(verdict "$q" 4.20))"
echo "- RSS growth: $growth KB for $((FILES - quarter)) more files, allowed $allowed KB ($(verdict "$growth" "$allowed"))"
echo
fi
if runs 5; then
# ---- 5. -j1 against -j2 on the kit's T1 tree --------------------------------
# Wall time this time: two shard processes are meant to take less of it. The
# tree is the kit's tree corpus of TSIZE; each run writes its results afresh
# into its own folder (the earlier one set aside), and the two trees must be
# the same byte for byte.
echo "## 5. -j2 against -j1 on the T1 tree of $TSIZE (limit: wall time ratio <= 0.60)"
echo
[ -d "$data/tree-$TSIZE" ] || python3 "$KIT/gen.py" --size "$TSIZE" --kind tree --out "$data" >/dev/null
wall() { python3 -c 'import subprocess, sys, time
t = time.monotonic(); r = subprocess.run(sys.argv[1:]); print("%.6f" % (time.monotonic() - t)); sys.exit(r.returncode)' "$@"; }
jratios=(); walls1=(); walls2=()
for ((rep = 0; rep < REPS; rep++)); do
  set_aside "$WORK/j1" "$WORK/j2"
  w1=$(wall "$MORVANE" -q -j1 --encoding latin1 -o "$WORK/j1" "$peers/J2.schema" "$data/tree-$TSIZE")
  w2=$(wall "$MORVANE" -q -j2 --encoding latin1 -o "$WORK/j2" "$peers/J2.schema" "$data/tree-$TSIZE")
  jratios+=("$(echo "$w2 / $w1" | bc -l)")
  walls1+=("$w1"); walls2+=("$w2")
done
same=identical
diff -r "$WORK/j1" "$WORK/j2" >/dev/null || same=DIFFERENT
printf -v jq '%.3f' "$(median "${jratios[@]}")"
printf -v m1 '%.3f' "$(median "${walls1[@]}")"
printf -v m2 '%.3f' "$(median "${walls2[@]}")"
echo "- median wall time: -j1 $m1 s, -j2 $m2 s ($(find "$data/tree-$TSIZE" -type f | wc -l) files)"
echo "- wall time ratio -j2/-j1 (median of $REPS pairs): $jq ($(verdict "$jq" 0.60)); result trees $same"
[ "$same" = identical ] || echo "- FAIL: the -j2 tree differs from the -j1 tree"
echo
fi
} | tee "$WORK/report.md"
if grep -q FAIL "$WORK/report.md"; then echo "Some scaling checks FAIL."; exit 1; fi
echo "All scaling checks hold."

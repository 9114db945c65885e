#!/usr/bin/env bash
# Runs scripts/slurm/convert.sbatch on a single-node Slurm started here by hand
# (munged, slurmctld and slurmd on localhost, their state, spool, sockets and
# logs in a temporary folder) and compares the array job's result tree with a
# serial run over the same tree of a few thousand files. Stops the daemons it
# started, by their ids, and removes its folder.
#
#   tests/slurm_test.sh [path/to/morvane]
#
# Needs root and the Debian packages slurm-wlm and munge (scripts/test.sh has
# scripts/setup.sh install them when it runs as root); without root, or
# without them, it exits 77, which ctest counts as skipped. Bounded: every wait
# gives up after a few minutes, and the whole test ends after DEADLINE seconds
# (default 300, below the ctest TIMEOUT). Whatever ends it (a failure, Ctrl-C,
# SIGTERM, the deadline, or even SIGKILL of this script), the array job is
# cancelled, the daemons it started are killed by their ids and its folder is
# removed: a watchdog in a session of its own sees this script go and cleans
# up after it.
set -uo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
morvane=${1:-$src/build/morvane}
morvane=$(realpath "$morvane")

skip() {
  echo "slurm_test: skipped: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "needs root (slurmd runs the tasks as the submitting user)"
for tool in munged slurmctld slurmd sbatch sinfo scontrol; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (slurm-wlm, munge)"
done
[ -x "$morvane" ] || { echo "slurm_test: no morvane at $morvane" >&2; exit 1; }

deadline=${DEADLINE:-300}
work=$(mktemp -d /tmp/morvane-slurm-XXXXXX)
chmod 755 "$work"
# The ids of the daemons started here, one a line, for cleanup and the watchdog.
: >"$work.pids"

# Stops what this test started: the array job, the daemons (by their ids, and
# any job step still running in the test's folder), then the folder.
cleanup() {
  trap - EXIT INT TERM HUP
  # The controller is this test's own: every job of its partition is the test's.
  if [ -n "${SLURM_CONF:-}" ] && [ -f "${SLURM_CONF}" ]; then
    timeout 10 scancel --partition=test >/dev/null 2>&1
    sleep 1
  fi
  stop_all "$work"
  [ -n "${watchdog:-}" ] && kill "$watchdog" 2>/dev/null
}
# stop_all WORK: kills the daemons listed in WORK.pids and every process that
# runs in WORK (the job steps), waits for them, and removes WORK.
stop_all() {
  local w=$1 pid left
  local pids
  pids=$(cat "$w.pids" 2>/dev/null)
  for pid in $pids; do kill "$pid" 2>/dev/null; done
  for pid in $pids; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
  for left in /proc/[0-9]*; do
    case "$(readlink "$left/cwd" 2>/dev/null)" in
      "$w" | "$w"/*) kill -9 "${left#/proc/}" 2>/dev/null ;;
    esac
  done
  rm -rf "$w" "$w.pids"
}
trap cleanup EXIT
trap 'echo "slurm_test: interrupted" >&2; exit 1' INT TERM HUP

# The watchdog: ends the test at the deadline (the traps clean up), and
# cleans up itself when this script is gone without doing it (SIGKILL).
test_pid=$$
setsid bash -c "$(declare -f stop_all)"'
  test_pid=$1 work=$2 deadline=$3
  for _ in $(seq "$deadline"); do
    kill -0 "$test_pid" 2>/dev/null || break
    sleep 1
  done
  if kill -0 "$test_pid" 2>/dev/null; then
    echo "slurm_test: FAILED: over the deadline of $deadline s" >&2
    kill -TERM "$test_pid"
    for _ in $(seq 30); do kill -0 "$test_pid" 2>/dev/null || break; sleep 1; done
  fi
  [ -d "$work" ] && stop_all "$work"
' watchdog "$test_pid" "$work" "$deadline" </dev/null &
watchdog=$!

fail() {
  echo "slurm_test: FAILED: $*" >&2
  for log in "$work"/log/*.log; do
    [ -f "$log" ] && { echo "--- $log" >&2; tail -20 "$log" >&2; }
  done
  exit 1
}
step() { echo "slurm_test: $*"; }

mkdir -p "$work"/{munge,state,spool,log,out,jobs}
chmod 700 "$work/munge"

step "munged"
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge/munge.key"
munged --force --key-file="$work/munge/munge.key" --socket="$work/munge/munge.sock" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/log/munged.log" --seed-file="$work/munge/seed" \
  --foreground >"$work/log/munged.out" 2>&1 &
echo $! >>"$work.pids"
for _ in $(seq 100); do [ -S "$work/munge/munge.sock" ] && break; sleep 0.1; done
[ -S "$work/munge/munge.sock" ] || fail "munged did not start"

# Free ports for the controller and the node daemon.
port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
ctld_port=$(port)
d_port=$(port)
host=$(hostname -s)
# The node as slurmd sees it (CPUs, sockets, memory), so that it is not drained.
node=$(slurmd -C | head -1 | sed 's/ UpTime=.*//')
[ -n "$node" ] || fail "slurmd -C gave no node line"
export SLURM_CONF="$work/slurm.conf"
cat >"$SLURM_CONF" <<EOF
ClusterName=morvanetest
SlurmctldHost=$host(127.0.0.1)
SlurmUser=root
SlurmdUser=root
SlurmctldPort=$ctld_port
SlurmdPort=$d_port
AuthType=auth/munge
AuthInfo=socket=$work/munge/munge.sock
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
SlurmdParameters=config_overrides
$node NodeAddr=127.0.0.1
PartitionName=test Nodes=$host Default=YES MaxTime=30 State=UP
EOF

step "slurmctld and slurmd"
slurmctld -D -i -f "$SLURM_CONF" >"$work/log/slurmctld.out" 2>&1 &
echo $! >>"$work.pids"
slurmd -D -f "$SLURM_CONF" -N "$host" >"$work/log/slurmd.out" 2>&1 &
echo $! >>"$work.pids"
ready=0
for _ in $(seq 120); do
  state=$(sinfo -h -n "$host" -o %T 2>/dev/null | head -1)
  case "$state" in idle*|mix*) ready=1; break ;; esac
  sleep 0.5
done
[ $ready = 1 ] || fail "the node did not become idle (state: ${state:-none})"

step "a tree of 3000 files and its serial result"
python3 - "$work/src" <<'EOF'
import os, sys
root = sys.argv[1]
text = "begin x := y; if a then b else c; end; { a comment } 'a string'\n"
for i in range(3000):
    d = os.path.join(root, "d%d" % (i % 7), "e%d" % (i % 3)) if i % 5 else root
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "f%04d.pas" % i), "w") as f:
        f.write(text * (1 + i % 9))
os.makedirs(os.path.join(root, "empty"), exist_ok=True)
EOF
schema="$src/examples/pascal_keywords/schema.txt"
now() { date +%s.%N; }
serial_start=$(now)
"$morvane" -q -o "$work/serial" "$schema" "$work/src" || fail "the serial run failed"
serial_end=$(now)

step "sbatch --array=0-3 --wait scripts/slurm/convert.sbatch"
array_start=$(now)
(cd "$work/jobs" && timeout 240 sbatch --wait --array=0-3 --output="$work/jobs/%A_%a.out" \
  --export=ALL,MORVANE="$morvane",MORVANE_OPTIONS=-q \
  "$src/scripts/slurm/convert.sbatch" "$schema" "$work/out" "$work/src") >"$work/log/sbatch.log" 2>&1
status=$?
array_end=$(now)
[ $status = 0 ] || fail "sbatch --wait ended with status $status: $(cat "$work/log/sbatch.log")"
logs=("$work"/jobs/*.out)
[ ${#logs[@]} = 4 ] || fail "expected 4 task logs, found ${#logs[@]}"
for log in "${logs[@]}"; do
  grep -q "exit status 0$" "$log" || fail "task log $log: $(cat "$log")"
done
for k in 0 1 2 3; do
  grep -q "morvane shard $k/4 " "${logs[@]}" || fail "no task converted shard $k/4"
done

step "the array job's tree is the serial one"
diff -r "$work/serial" "$work/out" >"$work/log/diff.log" 2>&1 || fail "the trees differ: $(head -5 "$work/log/diff.log")"
files=$(find "$work/out" -type f | wc -l)
[ "$files" = 3000 ] || fail "$files result files instead of 3000"
step "passed: 4 array tasks gave the serial result of $files files"
# For the record (bench/README.md), never checked: the array job's wall time
# against the serial run's, and the difference per task.
python3 -c 'import sys; s, a = float(sys.argv[2]) - float(sys.argv[1]), float(sys.argv[4]) - float(sys.argv[3])
print("slurm_test: serial run %.2f s, array job of 4 tasks %.2f s (submit to last task ended): %.2f s more per task" % (s, a, (a - s) / 4))' \
  "$serial_start" "$serial_end" "$array_start" "$array_end"

#!/usr/bin/env bash
# Runs scripts/slurm/convert.sbatch on a single-node Slurm started here by hand
# (munged, slurmctld and slurmd on localhost, their state, spool, sockets and
# logs in a temporary folder) and compares the array job's result tree with a
# serial run over the same tree of a few thousand files. Stops the daemons it
# started, by their ids, and removes its folder.
#
#   tests/slurm_test.sh [path/to/morvane]
#
# Needs root and the Debian packages slurm-wlm and munge (MORVANE_SLURM=1
# scripts/setup.sh installs them); without them it exits 77, which ctest
# counts as skipped. Bounded: every wait gives up after a few minutes.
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

work=$(mktemp -d /tmp/morvane-slurm-XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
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
pids+=($!)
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
pids+=($!)
slurmd -D -f "$SLURM_CONF" -N "$host" >"$work/log/slurmd.out" 2>&1 &
pids+=($!)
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
"$morvane" -q -o "$work/serial" "$schema" "$work/src" || fail "the serial run failed"

step "sbatch --array=0-3 --wait scripts/slurm/convert.sbatch"
(cd "$work/jobs" && timeout 240 sbatch --wait --array=0-3 --output="$work/jobs/%A_%a.out" \
  --export=ALL,MORVANE="$morvane",MORVANE_OPTIONS=-q \
  "$src/scripts/slurm/convert.sbatch" "$schema" "$work/out" "$work/src") >"$work/log/sbatch.log" 2>&1
status=$?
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

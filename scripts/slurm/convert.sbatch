#!/bin/bash
# A Slurm array job that converts a tree with morvane: each array task converts
# one shard of the files into the same result folder, and together the tasks
# give the result of one serial run (see docs/scaling.md).
#
#   sbatch --array=0-3 scripts/slurm/convert.sbatch SCHEMA RESULT_DIR SOURCE...
#
# RESULT_DIR must be on a file system every node sees. Each task's console goes
# to its Slurm output file (morvane-JOBID_TASK.out in the submit folder unless
# --output says otherwise); its exit status is morvane's, so `sacct -j JOBID`
# shows which tasks failed. A task uses the CPUs Slurm gave it (-c N) as N
# shard processes of its own. MORVANE names the program (default: morvane on
# PATH); MORVANE_OPTIONS adds options (-D, --include, --encoding, ...).
#SBATCH --job-name=morvane
#SBATCH --output=morvane-%A_%a.out
set -u

if [ $# -lt 3 ]; then
  echo "usage: sbatch --array=0-N scripts/slurm/convert.sbatch SCHEMA RESULT_DIR SOURCE..." >&2
  exit 2
fi
if [ -z "${SLURM_ARRAY_TASK_ID:-}" ] || [ -z "${SLURM_ARRAY_TASK_COUNT:-}" ]; then
  echo "convert.sbatch: not an array task; submit it with sbatch --array=0-N" >&2
  exit 2
fi
schema=$1
out=$2
shift 2

# The shard is the task's place in the array: --array=1-8 works as well as 0-7.
# The array must be a plain range (no step, no list with gaps).
min=${SLURM_ARRAY_TASK_MIN:-0}
index=$((SLURM_ARRAY_TASK_ID - min))
count=$SLURM_ARRAY_TASK_COUNT
jobs=${SLURM_CPUS_PER_TASK:-1}

# shellcheck disable=SC2086  # MORVANE_OPTIONS is a list of words
"${MORVANE:-morvane}" ${MORVANE_OPTIONS:-} --shard "$index/$count" --jobs "$jobs" -o "$out" "$schema" "$@"
status=$?
echo "morvane shard $index/$count on $(hostname): exit status $status"
exit $status

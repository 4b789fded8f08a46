#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# One fuzz run as a test, the same inputs on every machine: the fuzzer starts
# from the saved corpus, read in a fixed order (a folder's order is the file
# system's), with seed 1, and stops after RUNS inputs, however fast the
# machine is. The inputs it finds go to SCRATCH, made empty first and removed
# afterwards. An input that fails is kept at FINDING (replaced by the next
# failure) and printed in base64.
# What the fuzzer learns must not depend on where memory lies: it runs with
# address randomisation off for this process (setarch -R, where the system
# lets a process ask) and without libFuzzer's table of compared values, which
# holds pointers too (-use_cmp=0). Otherwise the same seed took other inputs
# after a few thousand runs from one start to the next.
# Usage: run-fuzz.sh FUZZER CORPUS MAX_LEN RUNS SCRATCH FINDING
set -euo pipefail
[[ $# -eq 6 ]] || { echo "usage: run-fuzz.sh FUZZER CORPUS MAX_LEN RUNS SCRATCH FINDING" >&2; exit 2; }
fuzzer=$1 corpus=$2 max_len=$3 runs=$4 scratch=$5 finding=$6
# libFuzzer takes the list of seeds comma-separated.
[[ $corpus != *,* ]] || { echo "run-fuzz.sh: a comma in the corpus path $corpus" >&2; exit 2; }

rm -rf "$scratch" "$finding"
mkdir -p "$scratch/work" "$(dirname "$finding")"
trap 'rm -rf "$scratch"' EXIT
find "$corpus" -type f -print | LC_ALL=C sort | paste -sd, - >"$scratch/seeds"
[[ -s $scratch/seeds ]] || { echo "run-fuzz.sh: no inputs in $corpus" >&2; exit 2; }

fixed=(setarch "$(uname -m)" -R)
if ! "${fixed[@]}" true 2>/dev/null; then
  echo "run-fuzz.sh: addresses stay random here (setarch -R is refused): later inputs may differ from run to run"
  fixed=()
fi

status=0
"${fixed[@]}" "$fuzzer" -seed=1 -runs="$runs" -reload=0 -use_cmp=0 -max_len="$max_len" -print_final_stats=1 \
  -exact_artifact_path="$finding" -seed_inputs=@"$scratch/seeds" "$scratch/work" || status=$?
if [[ $status -ne 0 ]]; then
  if [[ -f $finding ]]; then
    echo "run-fuzz.sh: the failing input is kept at $finding (run again: $fuzzer $finding)"
    echo "run-fuzz.sh: the failing input in base64: $(base64 -w0 "$finding")"
  else
    echo "run-fuzz.sh: $fuzzer ended with status $status and kept no input"
  fi
  exit 1
fi

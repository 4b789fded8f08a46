#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# Builds and runs every test: the release build (g++) and the debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer (clang++). The release build
# comes first; its tests (clang-tidy among them, at a lower priority, from
# the start) run while the sanitizer build compiles, and the sanitizer
# build's tests run once the release tests are done, so that the tests of
# the two builds that hold the largest answer never run at once. Every step
# runs; the exit status is 1 when any failed. Each build compiles on as
# many jobs as this process may use CPUs; CTEST_PARALLEL_LEVEL tests run at
# once, twice as many unless told (most system tests wait on other programs
# most of the time; clang-tidy counts for two).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cpus=$(nproc)
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$((2 * cpus))}

status=0
start=$SECONDS
step() {  # step NAME COMMAND...: runs it, says how long it took, notes a failure
  local name=$1 began=$SECONDS
  shift
  if "$@"; then
    echo "test.sh: $name took $((SECONDS - began)) s"
  else
    echo "test.sh: $name FAILED after $((SECONDS - began)) s" >&2
    status=1
  fi
}

step "configuring release" cmake --preset release
step "configuring debug-asan" cmake --preset debug-asan
[[ $status -eq 0 ]] || exit 1
step "the release build" cmake --build --preset release -j "$cpus"

# The sanitizer build beside the release tests, its output kept apart and
# shown once it ends.
asan_log=$(mktemp)
trap 'rm -f "$asan_log"' EXIT
asan_began=$SECONDS
cmake --build --preset debug-asan -j "$cpus" >"$asan_log" 2>&1 & asan_build=$!

if [[ $status -eq 0 ]]; then
  step "the release tests" ctest --preset release
fi

asan_status=0
wait "$asan_build" || asan_status=$?
tail -n 5 "$asan_log"
if [[ $asan_status -eq 0 ]]; then
  echo "test.sh: the debug-asan build took $((SECONDS - asan_began)) s (beside the release tests)"
  step "the debug-asan tests" ctest --preset debug-asan
else
  grep -E 'error|FAILED' "$asan_log" | head -n 40 >&2 || true
  echo "test.sh: the debug-asan build FAILED" >&2
  status=1
fi

echo "test.sh: $((SECONDS - start)) s in all; $([[ $status -eq 0 ]] && echo passed || echo FAILED)"
exit "$status"

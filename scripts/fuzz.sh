#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# The open-ended search, beyond the tests' fixed runs: each fuzz target for
# SECONDS (600 unless told) in the sanitizer build, from its saved corpus and
# a seed of the clock, new inputs going to a work folder made empty first.
# With --parallel the targets run at once, one process (one core) each;
# otherwise one after another. A failing input is kept in
# build/debug-asan/tests/fuzz/findings/ and printed in base64; the search of
# that target stops there. With --merge, the inputs that reach code the saved
# corpus does not are added to it afterwards (libFuzzer's -merge=1, counting
# edges only: with counts of hits, a long search adds hundreds of inputs that
# only loop more often), to be committed; the work folders are removed at the
# end either way.
# Usage: scripts/fuzz.sh [--merge] [--parallel] [SECONDS] [TARGET...]   (targets: conversion edit cli)
set -euo pipefail
cd "$(dirname "$0")/.."
merge=0
parallel=0
while [[ ${1:-} == --* ]]; do
  case $1 in
    --merge) merge=1 ;;
    --parallel) parallel=1 ;;
    *) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
seconds=${1:-600}
[[ $# -gt 0 ]] && shift
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(conversion edit cli)
for target in "${targets[@]}"; do
  case $target in
    conversion | edit | cli) ;;
    *) echo "fuzz.sh: no fuzz target $target" >&2; exit 2 ;;
  esac
done

cmake --preset debug-asan >/dev/null
cmake --build --preset debug-asan -j4 --target "${targets[@]/%/-fuzz}"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
out=build/debug-asan/tests/fuzz
findings=$out/findings
mkdir -p "$findings"

corpus_of() {
  case $1 in
    conversion) echo tests/fuzz/corpus ;;
    edit) echo tests/fuzz/corpus-edit ;;
    cli) echo tests/fuzz/corpus-cli ;;
  esac
}
max_len_of() {
  case $1 in
    conversion) echo 32 ;;
    edit) echo 512 ;;
    cli) echo 256 ;;
  esac
}

# One target's search; its log goes to $out/TARGET-search.log.
search() {
  local target=$1 work=$out/$1-search-work status=0
  rm -rf "$work"
  mkdir -p "$work"
  "$out/$target-fuzz" -max_total_time="$seconds" -max_len="$(max_len_of "$target")" -print_final_stats=1 \
    -artifact_prefix="$findings/$target-" "$work" "$(corpus_of "$target")" >"$out/$target-search.log" 2>&1 ||
    status=$?
  return "$status"
}

# What a target's search came to: its figures, a failing input, the merge.
report() {
  local target=$1 status=$2 corpus work=$out/$1-search-work before
  corpus=$(corpus_of "$target")
  echo "== $target: $seconds s, status $status (log: $out/$target-search.log)"
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' "$out/$target-search.log" || true
  if [[ $status -ne 0 ]]; then
    grep -E '^(==[0-9]+==ERROR|SUMMARY|edit fuzz|cli fuzz|conversion fuzz)' "$out/$target-search.log" | head -n 5 || true
    local file
    grep -oE "Test unit written to [^ ]+" "$out/$target-search.log" | cut -d' ' -f5 | while read -r file; do
      echo "$target: failing input $file, in base64: $(base64 -w0 "$file")"
    done || true
  fi
  if [[ $merge -eq 1 ]]; then
    before=$(find "$corpus" -type f | wc -l)
    "$out/$target-fuzz" -merge=1 -use_counters=0 -max_len="$(max_len_of "$target")" "$corpus" "$work" 2>&1 | tail -n 1
    echo "$target: $(($(find "$corpus" -type f | wc -l) - before)) inputs added to $corpus"
  fi
  rm -rf "$work"
}

failed=0
if [[ $parallel -eq 1 ]]; then
  pids=()
  for target in "${targets[@]}"; do
    search "$target" &
    pids+=($!)
  done
  for i in "${!targets[@]}"; do
    status=0
    wait "${pids[$i]}" || status=$?
    report "${targets[$i]}" "$status"
    [[ $status -eq 0 ]] || failed=1
  done
else
  for target in "${targets[@]}"; do
    status=0
    search "$target" || status=$?
    report "$target" "$status"
    [[ $status -eq 0 ]] || failed=1
  done
fi
exit "$failed"

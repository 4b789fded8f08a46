#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# Runs the fuzz targets longer than the tests do: each for SECONDS (600
# unless told) in the sanitizer build, from its saved corpus, new inputs
# going to a scratch folder in the build tree. With --merge, the inputs that
# reach code the saved corpus does not are added to it afterwards (libFuzzer's
# -merge=1), to be committed.
# Usage: scripts/fuzz.sh [--merge] [SECONDS] [TARGET...]   (targets: conversion edit cli)
set -euo pipefail
cd "$(dirname "$0")/.."
merge=0
if [[ ${1:-} == --merge ]]; then merge=1; shift; fi
seconds=${1:-600}
[[ $# -gt 0 ]] && shift
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(conversion edit cli)

cmake --preset debug-asan >/dev/null
cmake --build --preset debug-asan -j4 --target "${targets[@]/%/-fuzz}"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

for target in "${targets[@]}"; do
  case $target in
    conversion) corpus=tests/fuzz/corpus max_len=32 ;;
    edit) corpus=tests/fuzz/corpus-edit max_len=512 ;;
    cli) corpus=tests/fuzz/corpus-cli max_len=256 ;;
    *) echo "no fuzz target $target" >&2; exit 2 ;;
  esac
  fuzzer=build/debug-asan/tests/fuzz/$target-fuzz
  work=build/debug-asan/tests/fuzz/$target-corpus-work
  mkdir -p "$work"
  echo "== $target: $seconds s"
  "$fuzzer" -max_total_time="$seconds" -max_len="$max_len" -print_final_stats=1 "$work" "$corpus"
  if [[ $merge -eq 1 ]]; then
    before=$(find "$corpus" -type f | wc -l)
    "$fuzzer" -merge=1 -max_len="$max_len" "$corpus" "$work" 2>&1 | tail -n 1
    echo "$target: $(($(find "$corpus" -type f | wc -l) - before)) inputs added to $corpus"
  fi
done

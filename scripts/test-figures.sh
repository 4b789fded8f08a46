#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# Measures how long each label's tests take in each preset and writes the
# table of docs/testing.md (between its test-figures marks): for each label
# and preset, the wall time of `ctest --preset PRESET -L '^LABEL$'` on
# CTEST_PARALLEL_LEVEL tests at once (the CPUs this process may use unless
# told) and the number of tests. The presets are built first.
# Usage: test-figures.sh [--preset PRESET]... [--label LABEL]...
#   only the given presets and labels are run again; the table keeps its
#   other cells as they were. Fails when a test has none of the labels
#   (they are listed) or a run fails (its cell says so).
set -euo pipefail
cd "$(dirname "$0")/.."

labels_known=(unit widgets x11 wayland atspi package lint fuzz bench)
presets_known=(release debug-asan)
presets=() labels=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --preset) presets+=("$2"); shift 2 ;;
    --label) labels+=("$2"); shift 2 ;;
    *) echo "usage: test-figures.sh [--preset PRESET]... [--label LABEL]..." >&2; exit 2 ;;
  esac
done
[[ ${#presets[@]} -gt 0 ]] || presets=("${presets_known[@]}")
[[ ${#labels[@]} -gt 0 ]] || labels=("${labels_known[@]}")
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
doc=docs/testing.md
begin='<!-- test-figures: begin -->' end='<!-- test-figures: end -->'
if ! grep -qxF "$begin" "$doc" || ! grep -qxF "$end" "$doc"; then
  echo "test-figures.sh: no marks in $doc" >&2
  exit 1
fi

# The cells as they are: "LABEL PRESET" -> text.
declare -A cell
while IFS='|' read -r _ label rest; do
  label=${label//[ \`]/}
  [[ " ${labels_known[*]} " == *" $label "* ]] || continue
  for i in "${!presets_known[@]}"; do
    value=$(cut -d'|' -f$((i + 1)) <<<"$rest")
    cell["$label ${presets_known[i]}"]=$(sed 's/^ *//; s/ *$//' <<<"$value")
  done
done < <(sed -n "/^$begin\$/,/^$end\$/p" "$doc")

status=0
pattern="^($(IFS='|'; echo "${labels_known[*]}"))\$"
for preset in "${presets[@]}"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" >/dev/null
  unlabelled=$(ctest --preset "$preset" -N -LE "$pattern" | sed -n 's/^ *Test *#[0-9]*: //p')
  if [[ -n $unlabelled ]]; then
    echo "test-figures.sh: tests of $preset with none of the labels ${labels_known[*]}:" >&2
    echo "$unlabelled" >&2
    status=1
  fi
  for label in "${labels[@]}"; do
    count=$(ctest --preset "$preset" -N -L "^$label\$" | sed -n 's/^Total Tests: //p')
    if [[ ${count:-0} -eq 0 ]]; then
      cell["$label $preset"]="none"
      continue
    fi
    log=build/$preset/Testing/test-figures-$label.log
    mkdir -p "$(dirname "$log")"
    start=$EPOCHREALTIME
    if ctest --preset "$preset" -L "^$label\$" -j "$jobs" >"$log" 2>&1; then
      outcome=
    else
      outcome=", failed"
      status=1
      grep -E '\*\*\*|Failed|Timeout' "$log" | grep -v '^ *Start' >&2 || true
      echo "test-figures.sh: the output is in $log" >&2
    fi
    seconds=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }')
    cell["$label $preset"]="$seconds s ($count tests$outcome)"
    echo "$preset $label: ${cell["$label $preset"]}"
  done
done

table=$(mktemp)
trap 'rm -f "$table"' EXIT
{
  echo "$begin"
  echo
  echo "Written by \`scripts/test-figures.sh\` on $(date -u +%Y-%m-%d) ($(nproc) CPUs, $jobs tests at once," \
    "load $(cut -d' ' -f1 /proc/loadavg) at the end): the wall time of each label's tests alone."
  echo
  header=$(IFS='|'; echo "${presets_known[*]}")
  echo "| Label | ${header//|/ | } |"
  echo "|---|$(printf -- '---|%.0s' "${presets_known[@]}")"
  for label in "${labels_known[@]}"; do
    row="| \`$label\` |"
    for preset in "${presets_known[@]}"; do
      row+=" ${cell["$label $preset"]:-not measured} |"
    done
    echo "$row"
  done
  echo
  echo "$end"
} >"$table"
awk -v table="$table" -v begin="$begin" -v end="$end" '
  $0 == begin { while ((getline line < table) > 0) print line; skip = 1; next }
  $0 == end { skip = 0; next }
  !skip' "$doc" >"$doc.new"
mv "$doc.new" "$doc"
exit "$status"

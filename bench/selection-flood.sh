#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# selection-flood.sh BUILD_DIR TOOLS_DIR [COUNT...]
#
# Times the X11 selection owner under a flood of forged requests: on a
# virtual X display of its own (Xvfb with openbox) it starts
# BUILD_DIR/app/multiples, searches 1..30000000 (a 96 MB answer, served in
# incremental transfers) and copies the answer; then for each COUNT (default
# 20000 50000 100000) the tests' hostile client (TOOLS_DIR/hostile-selection-
# client) creates COUNT windows and sends the owner a forged request for an
# incremental transfer from each, and an honest reader (TOOLS_DIR/selection-
# reader) asks for TARGETS at once. Prints, per COUNT, the seconds from the
# flood's start to the honest answer, and the honest read alone.
#
#   BUILD_DIR  a build tree with app/multiples (e.g. build/release)
#   TOOLS_DIR  a build tree's tests/system, with the two tools

set -euo pipefail
[[ $# -ge 2 ]] || { sed -n '7,21s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2; exit 2; }
build=$(cd "$1" && pwd)
tools=$(cd "$2" && pwd)
shift 2
counts=("$@")
[[ ${#counts[@]} -gt 0 ]] || counts=(20000 50000 100000)
lib=$(cd "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib" && pwd)
# shellcheck source=../scripts/lib/x11-session.sh
source "$lib/x11-session.sh"
# shellcheck source=../scripts/lib/form1-geometry.sh
source "$lib/form1-geometry.sh"

x11_session_start --screen 640x480x24 --dpi 96
work=$(mktemp -d)
x11_session_at_exit 'rm -rf "$work"'
env -u QT_QPA_PLATFORM "$build/app/multiples" & app=$!
x11_session_track "$app"
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
click "$FORM1_EDIT1_X" "$FORM1_EDIT1_Y"; xdotool type --delay 20 "1"; xdotool key Tab; xdotool type --delay 20 "30000000"
click "$FORM1_BUTTON1_X" "$FORM1_BUTTON1_Y"; sleep 2
click "$FORM1_EDIT3_X" "$FORM1_EDIT3_Y"; xdotool key --delay 30 ctrl+a ctrl+c; sleep 0.5

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
for count in "${counts[@]}"; do
  t0=$(now)
  "$tools/hostile-selection-client" flood "$count" UTF8_STRING >"$work/flood.out" & flood=$!
  until grep -q sent "$work/flood.out"; do sleep 0.01; done
  t1=$(now)
  timeout 120 "$tools/selection-reader" TARGETS >/dev/null
  t2=$(now)
  echo "$count forged requests: honest TARGETS answered $(seconds "$t0" "$t2") s after the flood began (read alone $(seconds "$t1" "$t2") s)"
  kill "$flood"; wait "$flood" 2>/dev/null || true
  sleep 1
done

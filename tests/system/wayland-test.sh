#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# The clipboard on Wayland (Qt's wayland platform under weston): a text
# wl-copy offers pastes into a bound, the answer for 10..10^7 copied from the
# result field is read whole by wl-paste, and closing the window ends the
# program with exit code 0.
#
# Weston's headless backend has no seat, and without a seat no client has a
# clipboard; weston runs with its X11 backend on the private Xvfb instead,
# where xdotool's keys and clicks reach it as a person's would. Its output is
# a little smaller than the window, so that its shell places the window at the
# output's top left corner.
# Usage: wayland-test.sh BUILD_DIR   (runs its own Xvfb with openbox, and weston)
set -euo pipefail
build=$(cd "$1" && pwd)
lib=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib" && pwd)
# shellcheck source=../../scripts/lib/x11-session.sh
source "$lib/x11-session.sh"

x11_session_start --screen 640x480x24 --dpi 96
work=$(mktemp -d)
x11_session_at_exit 'rm -rf "$work"'
failures=0
check() {  # check WHAT COMMAND...: passes when the command succeeds
  local what=$1; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
cat >"$work/weston.ini" <<'INI'
[core]
idle-time=0
[shell]
panel-position=none
INI
# The window with Qt's decoration is about 207x202.
weston --backend=x11-backend.so --use-pixman --width=200 --height=190 --socket=wayland-test \
  --config="$work/weston.ini" >"$work/weston.log" 2>&1 & weston=$!
x11_session_track "$weston"
export WAYLAND_DISPLAY=wayland-test
for _ in $(seq 200); do
  [[ -S $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY ]] && wl-paste --list-types >/dev/null 2>&1 && break
  printf 'ready' | wl-copy 2>/dev/null || true
  sleep 0.1
done
output=
for _ in $(seq 200); do
  output=$(xwininfo -root -tree | awk '/"Weston Compositor/ && !found { print $1; found = 1 }')
  [[ -z $output ]] || break
  sleep 0.1
done
[[ -n $output ]] || { tail -n 20 "$work/weston.log"; echo "FAIL weston's output window did not appear"; exit 1; }
xdotool windowactivate --sync "$output" >/dev/null 2>&1 || true
keys() { xdotool key --delay 40 "$@"; sleep 0.3; }

"$build/cli/multiples-cli" '$A' 10000000 | head -c -1 >"$work/answer"
printf '$A' | wl-copy
QT_QPA_PLATFORM=wayland "$build/app/multiples" >"$work/app.log" 2>&1 & app=$!
x11_session_track "$app"
sleep 4  # nothing outside the compositor tells when the window is up
# The first bound has the focus: the pasted text, then the second bound, the
# button, and the result field, whose whole text a Tab selects.
keys ctrl+a ctrl+v Tab
xdotool type --delay 40 10000000
keys Tab space
sleep 2
keys Tab ctrl+c
check "a text from wl-copy pastes into a bound, and the answer reads whole with wl-paste" \
  cmp -s "$work/answer" <(timeout 60 wl-paste --no-newline)
check "wl-paste is offered UTF-8 text" bash -c 'wl-paste --list-types | grep -qx "text/plain;charset=utf-8"'

# The close button of Qt's window decoration, at the window's top right.
xdotool mousemove --window "$output" 190 14 click 1
status=0
if timeout 20 tail --pid="$app" -f /dev/null; then
  wait "$app" || status=$?
else
  status=timeout
  import -window "$output" "$work/../wayland-test-window.png" 2>/dev/null || true
fi
check "closing the window ends the program with exit code 0" test "$status" = 0
[[ $failures -eq 0 ]] || { echo "--- program"; tail -n 20 "$work/app.log"; }
echo "$failures failed"
[[ $failures -eq 0 ]]

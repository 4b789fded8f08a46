#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# The window on Wayland (weston, X11 backend) driven through AT-SPI while
# readers of its clipboard stall, read through a non-blocking pipe, or start
# before the window is closed: see wayland_atspi_test.py. This script gives
# it a private Xvfb, weston, XDG_RUNTIME_DIR and D-Bus session.
# Usage: wayland-atspi-test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../scripts/lib/x11-session.sh
source "$here/../../scripts/lib/x11-session.sh"

x11_session_start --screen 640x480x24 --dpi 96
work=$(mktemp -d)
x11_session_at_exit 'rm -rf "$work"'
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
cat >"$work/weston.ini" <<'INI'
[core]
idle-time=0
[shell]
panel-position=none
INI
weston --backend=x11-backend.so --use-pixman --width=400 --height=300 --socket=wayland-atspi \
  --config="$work/weston.ini" >"$work/weston.log" 2>&1 & weston=$!
x11_session_track "$weston"
export WAYLAND_DISPLAY=wayland-atspi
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
export WESTON_OUTPUT=$output
status=0
dbus-run-session -- /usr/bin/python3 "$here/wayland_atspi_test.py" "$build" "$work" || status=$?
[[ $status -eq 0 ]] || tail -n 20 "$work/weston.log"
exit "$status"

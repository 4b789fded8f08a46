# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# shellcheck shell=bash

# Shared by the system test scripts, sourced after x11_session_start: a
# scratch folder in $work, removed at exit; checks that report each outcome
# and count the failures in $failures; and the window program started on the
# session's display, with a person's clicks and keys for it.

# shellcheck disable=SC2034  # for the scripts that source this
work=$(mktemp -d)
x11_session_at_exit 'rm -rf "$work"'
failures=0

# check WHAT COMMAND...: passes when the command succeeds.
check() {
  local what=$1; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

# start_multiples BUILD_DIR: the window program on the session's X display,
# even when the environment asks Qt for another platform (offscreen, say);
# its process in $app, its window Form1 in $window, active.
start_multiples() {
  env -u QT_QPA_PLATFORM "$1/app/multiples" & app=$!
  x11_session_track "$app"
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
}

# click X Y [BUTTON]: a click at a point of the window's client area.
click() { xdotool mousemove --window "$window" "$1" "$2" click "${3:-1}"; sleep 0.3; }
keys() { xdotool key --delay 30 "$@"; sleep 0.3; }

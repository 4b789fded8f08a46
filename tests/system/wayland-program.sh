# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# shellcheck shell=bash

# The window program on a Wayland desktop, for the system test scripts:
# source it after checks.sh, once a desktop of scripts/lib/wayland-desktops.sh
# runs (WAYLAND_DISPLAY; its output window on the X display in
# $desktop_output) and $build is the build folder. libwayland writes a log of
# the program's messages (WAYLAND_DEBUG=client) beside what it prints: the
# keyboard's focus entering its window, the key events it has taken and the
# clipboard it has set are read from there, so that the scripts wait for
# those states, not for a time, and the program has no hook of its own.
#
#   wayland_start [COMMAND...]
#       starts the program (through COMMAND when given, e.g. prlimit ...,
#       which must exec it) with its log in $log (a new file in $work each
#       time); returns once its window has the keyboard's focus. Its
#       launcher's process is in $app, the process that shows the window and
#       serves the clipboard (the launcher's child) in $shown.
#   wayland_keys KEY...      xdotool's keys (ctrl+a, Tab, ...), then waits
#                            until the program has taken each press and release
#   wayland_type DIGITS      the same for typed digits
#   wayland_copy KEY...      wayland_keys, then waits until the program has
#                            set the clipboard once more (the last key copies)
#   wayland_buttons COMMAND...
#                            xdotool COMMAND... (mousedown, mouseup, click
#                            --repeat N ... on $desktop_output), then waits
#                            until the program has taken as many more button
#                            events as the command makes
#
# On weston and mutter a reader without the data-control protocol (wl-paste)
# takes the keyboard's focus with a surface of its own: keys come before
# reads. Every wait ends after 60 s with a message on stderr and status 1.

# shellcheck disable=SC2154  # $work, $build and $desktop_output: the sourcing script's
wayland_runs=0

wayland_start() {
  wayland_runs=$((wayland_runs + 1)) log=$work/app.$wayland_runs.log
  "$@" env QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client "$build/app/multiples" >"$log" 2>&1 & app=$!
  x11_session_track "$app"
  xdotool windowactivate --sync "$desktop_output" >/dev/null 2>&1 || true
  shown=
  until_ok 60 wayland_focused || { echo "the window did not get the keyboard's focus" >&2; tail -n 20 "$log" >&2; return 1; }
}
# shellcheck disable=SC2034  # $shown: for the sourcing script
wayland_focused() { shown=$(pgrep -P "$app" | head -n 1) && grep -q 'wl_keyboard@[0-9]*\.enter(' "$log"; }

# The key events the program has taken; the clipboards it has set.
wayland_key_events() { grep -c 'wl_keyboard@[0-9]*\.key(' "$log" || true; }
wayland_selections_set() { grep -c -- '-> wl_data_device@[0-9]*\.set_selection(' "$log" || true; }

# wayland_wait_keys COUNT: until the program has taken COUNT key events.
wayland_keys_taken() { [[ $(wayland_key_events) -ge $1 ]]; }
wayland_wait_keys() {
  until_ok 60 wayland_keys_taken "$1" || { echo "the window did not take the keys" >&2; return 1; }
}

wayland_keys() {
  local expected key plus
  expected=$(wayland_key_events)
  for key in "$@"; do
    # A press and a release for each key of a combination.
    plus=${key//[!+]/}
    expected=$((expected + 2 * (${#plus} + 1)))
  done
  xdotool key --delay 30 "$@"
  wayland_wait_keys "$expected"
}

wayland_type() {
  local expected
  expected=$(($(wayland_key_events) + 2 * ${#1}))
  xdotool type --delay 30 "$1"
  wayland_wait_keys "$expected"
}

wayland_button_events() { grep -c 'wl_pointer@[0-9]*\.button(' "$log" || true; }

wayland_buttons() {
  local expected clicks=0 repeat=1 i
  expected=$(wayland_button_events)
  for ((i = 1; i <= $#; i++)); do
    case ${!i} in
      --repeat) i=$((i + 1)); repeat=${!i} ;;
      mousedown | mouseup) expected=$((expected + 1)) ;;
      click) clicks=$((clicks + 1)) ;;
    esac
  done
  expected=$((expected + 2 * clicks * repeat))
  xdotool "$@"
  until_ok 60 wayland_buttons_taken "$expected" || { echo "the window did not take the clicks" >&2; return 1; }
}

wayland_buttons_taken() { [[ $(wayland_button_events) -ge $1 ]]; }
wayland_set_more() { [[ $(wayland_selections_set) -gt $1 ]]; }

wayland_copy() {
  local before
  before=$(wayland_selections_set)
  wayland_keys "$@"
  until_ok 60 wayland_set_more "$before" || { echo "the window set no clipboard" >&2; return 1; }
}

#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# The primary selection on Wayland, under a compositor that offers it (sway,
# nested with its X11 backend on the private Xvfb, where xdotool's keys and
# clicks reach it as a person's would): selections made with the keyboard
# and the mouse are the primary selection, read whole by wl-paste --primary;
# a collapsed selection leaves it alone; and while a reader stalls, the
# window takes keys and offers new selections; a second copy by keys right
# after a first is the clipboard, read whole by a slow reader across the
# window's close and by a paste after it. sway's wl-paste reads through
# its data-control protocol, without taking the keyboard focus.
#
# sway refuses to run as root: as root, it runs as nobody in a runtime folder
# of its own, and the program and wl-paste reach its socket by its path
# (scripts/lib/wayland-desktops.sh).
# Usage: sway-test.sh BUILD_DIR
#   (in a D-Bus session of its own: dbus-run-session -- sway-test.sh ...;
#    runs its own Xvfb with openbox, and sway)
set -euo pipefail
build=$(cd "$1" && pwd)
lib=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib" && pwd)
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=../../scripts/lib/x11-session.sh
source "$lib/x11-session.sh"
# shellcheck source=../../scripts/lib/form1-geometry.sh
source "$lib/form1-geometry.sh"
# shellcheck source=../../scripts/lib/wayland-desktops.sh
source "$lib/wayland-desktops.sh"

x11_session_start --screen 640x480x24 --dpi 96
# shellcheck source=checks.sh
source "$here/checks.sh"
# shellcheck source=wayland-program.sh
source "$here/wayland-program.sh"
export HOME=$work/home
mkdir -m 700 "$HOME"

sway_session_start "$work/sway"
output=$desktop_output

primary() { timeout 60 wl-paste --primary --no-newline; }
primary_is() { [[ $(primary) == "$1" ]]; }
# The program's own offer: UTF-8 under X11's names too.
own_primary() { wl-paste --primary --list-types 2>/dev/null | grep -qx UTF8_STRING; }
# sway tiles the window over its whole output: the client area is at its
# top left.

"$build/cli/multiples-cli" 1 30000000 | head -c -1 >"$work/answer"
wayland_start
wayland_buttons mousemove --window "$output" "$FORM1_EDIT1_X" "$FORM1_EDIT1_Y" click 1
wayland_type 1
wayland_keys ctrl+a
check "the window is up and a selection in it is the primary selection" until_ok 60 own_primary
check "and holds what was selected" until_ok 30 primary_is 1
wayland_keys Tab
wayland_type 30000000
wayland_keys Tab space Tab
# Tab into the result field selects its whole text: the primary selection.
answer_primary() { cmp -s "$work/answer" <(primary); }
check "the answer selected by Tab reads whole with wl-paste --primary" until_ok 60 answer_primary
# Each selection below is polled for: the keys have come, but the program
# may not have set the selection yet.
wayland_keys Home shift+End
check "Shift+End sets it: the whole answer" until_ok 30 answer_primary
wayland_keys Home shift+Right shift+Right shift+Right
check "Shift+arrows set it" until_ok 30 primary_is '3; '
wayland_keys Right
check "a collapsed selection leaves it alone" primary_is '3; '
wayland_keys End shift+ctrl+Left shift+ctrl+Left
check "Shift+Ctrl+Left sets it" until_ok 30 primary_is '30000000; '

# The mouse: a drag over the start of the result field, a double click on
# its first number, with the start of the text in view.
wayland_keys Home
wayland_buttons mousemove --window "$output" $((FORM1_EDIT3_TEXT_LEFT + 1)) "$FORM1_EDIT3_Y" mousedown 1
xdotool mousemove --window "$output" $((FORM1_EDIT3_TEXT_LEFT + 40)) "$FORM1_EDIT3_Y"
wayland_buttons mouseup 1
dragged() { local got; got=$(primary); [[ ${#got} -gt 3 && $(head -c "${#got}" "$work/answer") == "$got" ]]; }
check "a drag sets it: the start of the answer" until_ok 30 dragged
# A click in the middle of the field first, so that the double click's first
# press is far from the press before it and not taken for a double click's
# second, however soon it comes.
wayland_buttons mousemove --window "$output" "$FORM1_EDIT3_X" "$FORM1_EDIT3_Y" click 1
wayland_buttons mousemove --window "$output" $((FORM1_EDIT3_TEXT_LEFT + 1)) "$FORM1_EDIT3_Y" \
  click --repeat 2 --delay 80 1
check "a double click sets it: the word" until_ok 30 primary_is 3

# A reader that stalls (its pipe full, nobody reading) on the whole answer;
# meanwhile the window takes keys, and the selections and the clipboard
# they make read at once.
wayland_keys Home shift+End
until_ok 30 answer_primary || true
pipes_held() { { find "/proc/$shown/fd" -lname 'pipe:*' 2>/dev/null || true; } | wc -l; }
idle_pipes=$(pipes_held)
timeout 90 bash -c 'wl-paste --primary --no-newline | sleep 60' & stalled=$!
reading() { [[ $(pipes_held) -gt $idle_pipes ]]; }
until_ok 30 reading || echo "the stalled reader's read did not begin" >&2
wayland_keys Home shift+Right shift+Right shift+Right
check "while a reader stalls, the window takes keys and offers the new selection" until_ok 30 primary_is '3; '
wayland_copy ctrl+c
clipboard_is() { [[ $(timeout 10 wl-paste --no-newline) == "$1" ]]; }
check "and copies to the clipboard" until_ok 30 clipboard_is '3; '
kill "$stalled" 2>/dev/null || true

# A second copy right after the first ('3; ' above), by keys: the whole
# field (wl-paste takes no keyboard focus here, so the window's serial comes
# from the keys alone). A slow reader begins on it, the window is closed (SIGTERM to
# the launcher), and the slow reader and a paste after the close read it
# whole: the first copy's offer, cancelled by the second, leaves the current
# one alone, and the program serves it on. sway keeps no copy of its own.
wayland_copy ctrl+a ctrl+c
check "a second copy by keys, no paste between, reads whole" until_ok 60 cmp -s "$work/answer" <(timeout 60 wl-paste --no-newline)
timeout 120 wl-paste --no-newline | paced_read 13e6 2>"$work/slow.began" | wc -c >"$work/slow" & slow=$!
began() { [[ -s $work/slow.began ]]; }
check "a slow reader begins on it" until_ok 60 began
x11_session_end "$app"
wait "$slow" || true
check "closed meanwhile, the slow reader read it whole" test "$(cat "$work/slow")" -eq "$(stat -c %s "$work/answer")"
check "and a paste after the close reads it whole" cmp -s "$work/answer" <(timeout 60 wl-paste --no-newline)

[[ $failures -eq 0 ]] || {
  echo "--- program"; grep -v '^\[ *[0-9.]*\] ' "$log" | tail -n 20; echo "--- sway"; tail -n 20 "$desktop_log"
}
echo "$failures failed"
[[ $failures -eq 0 ]]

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
# Usage: sway-test.sh BUILD_DIR   (runs its own Xvfb with openbox, and sway)
set -euo pipefail
build=$(cd "$1" && pwd)
lib=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib" && pwd)
# shellcheck source=../../scripts/lib/x11-session.sh
source "$lib/x11-session.sh"
# shellcheck source=../../scripts/lib/form1-geometry.sh
source "$lib/form1-geometry.sh"
# shellcheck source=../../scripts/lib/wayland-desktops.sh
source "$lib/wayland-desktops.sh"

x11_session_start --screen 640x480x24 --dpi 96
# shellcheck source=checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

sway_session_start "$work/sway"
output=$desktop_output

primary() { timeout 60 wl-paste --primary --no-newline; }
primary_is() { [[ $(primary) == "$1" ]]; }
# The program's own offer: UTF-8 under X11's names too.
own_primary() { wl-paste --primary --list-types 2>/dev/null | grep -qx UTF8_STRING; }
# sway tiles the window over its whole output: the client area is at its
# top left.
click() { xdotool mousemove --window "$output" "$1" "$2" click 1; sleep 0.3; }

"$build/cli/multiples-cli" 1 30000000 | head -c -1 >"$work/answer"
QT_QPA_PLATFORM=wayland "$build/app/multiples" >"$work/app.log" 2>&1 & app=$!
x11_session_track "$app"
window_up() { xdotool mousemove --window "$output" "$FORM1_EDIT1_X" "$FORM1_EDIT1_Y" click 1 && sleep 0.3 && \
  xdotool type --delay 30 "1" && sleep 0.3 && xdotool key ctrl+a && sleep 0.3 && own_primary; }
check "the window is up and a selection in it is the primary selection" until_ok 60 window_up
check "and holds what was selected" primary_is 1
keys Tab
xdotool type --delay 30 30000000
keys Tab space
# Tab into the result field selects its whole text: the primary selection.
answer_primary() { keys Tab && cmp -s "$work/answer" <(primary); }
check "the answer selected by Tab reads whole with wl-paste --primary" until_ok 60 answer_primary
keys Home shift+End
check "Shift+End sets it: the whole answer" cmp -s "$work/answer" <(primary)
keys Home shift+Right shift+Right shift+Right
check "Shift+arrows set it" primary_is '3; '
keys Right
check "a collapsed selection leaves it alone" primary_is '3; '
keys End shift+ctrl+Left shift+ctrl+Left
check "Shift+Ctrl+Left sets it" primary_is '30000000; '

# The mouse: a drag over the start of the result field, a double click on
# its first number, with the start of the text in view.
keys Home
xdotool mousemove --window "$output" $((FORM1_EDIT3_TEXT_LEFT + 1)) "$FORM1_EDIT3_Y" mousedown 1
sleep 0.2
xdotool mousemove --window "$output" $((FORM1_EDIT3_TEXT_LEFT + 40)) "$FORM1_EDIT3_Y"
sleep 0.2
xdotool mouseup 1
sleep 0.3
dragged() { local got; got=$(primary); [[ ${#got} -gt 3 && $(head -c "${#got}" "$work/answer") == "$got" ]]; }
check "a drag sets it: the start of the answer" dragged
sleep 1  # not taken for the second click of a double click
xdotool mousemove --window "$output" $((FORM1_EDIT3_TEXT_LEFT + 1)) "$FORM1_EDIT3_Y" click --repeat 2 --delay 80 1
sleep 0.3
check "a double click sets it: the word" primary_is 3

# A reader that stalls (its pipe full, nobody reading) on the whole answer;
# meanwhile the window takes keys, and the selections and the clipboard
# they make read at once.
keys Home shift+End
timeout 90 bash -c 'wl-paste --primary --no-newline | sleep 60' & stalled=$!
sleep 1
keys Home shift+Right shift+Right shift+Right
check "while a reader stalls, the window takes keys and offers the new selection" until_ok 30 primary_is '3; '
keys ctrl+c
clipboard_is() { [[ $(timeout 10 wl-paste --no-newline) == "$1" ]]; }
check "and copies to the clipboard" until_ok 30 clipboard_is '3; '
kill "$stalled" 2>/dev/null || true

# A second copy right after the first ('3; ' above), by keys: the whole
# field (wl-paste takes no keyboard focus here, so the window's serial comes
# from the keys alone). A slow reader begins on it, the window is closed (SIGTERM to
# the launcher), and the slow reader and a paste after the close read it
# whole: the first copy's offer, cancelled by the second, leaves the current
# one alone, and the program serves it on. sway keeps no copy of its own.
keys ctrl+a ctrl+c
check "a second copy by keys, no paste between, reads whole" until_ok 60 cmp -s "$work/answer" <(timeout 60 wl-paste --no-newline)
python3 -c '
import sys, time
got = 0
while True:
    chunk = sys.stdin.buffer.read1(65536)
    if not chunk:
        break
    if got == 0:
        print("began", file=sys.stderr, flush=True)
    got += len(chunk)
    time.sleep(0.005)
print(got)' < <(timeout 120 wl-paste --no-newline) >"$work/slow" 2>"$work/slow.began" & slow=$!
began() { [[ -s $work/slow.began ]]; }
check "a slow reader begins on it" until_ok 60 began
x11_session_end "$app"
wait "$slow" || true
check "closed meanwhile, the slow reader read it whole" test "$(cat "$work/slow")" -eq "$(stat -c %s "$work/answer")"
check "and a paste after the close reads it whole" cmp -s "$work/answer" <(timeout 60 wl-paste --no-newline)

[[ $failures -eq 0 ]] || { echo "--- program"; tail -n 20 "$work/app.log"; echo "--- sway"; tail -n 20 "$desktop_log"; }
echo "$failures failed"
[[ $failures -eq 0 ]]

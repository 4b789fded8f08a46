#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# Runs the window program on a virtual X display of its own, with a window
# manager for the frames, drives it with xdotool as a person would, and writes
# PNG screenshots of the screen:
#   01-start.png      the window as it opens
#   02-1-to-10.png    after typing 1 and 10 and pressing Найти
#   03-error-box.png  the error box for an empty lower bound
# then presses OK, closes the window with Alt+F4 and checks the exit code 0;
# then starts it again with too small an address space for the whole range:
#   04-out-of-memory.png  the narrowest box, "Out of memory.", whose title
#                         must still show the program's name whole
#   05-edit-caret.png     the lower bound's edit with the caret before "3",
#                         four times enlarged, to see the margins
#
# Usage: scripts/screenshots.sh [BUILD_DIR [OUT_DIR]]
#   BUILD_DIR defaults to build/release, OUT_DIR to BUILD_DIR/screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
out=${2:-$build/screenshots}
program=$build/app/multiples
[[ -x $program ]] || { echo "no $program: build first (cmake --build --preset release)" >&2; exit 1; }
for tool in xdotool import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
mkdir -p "$out"

# shellcheck source=lib/x11-session.sh
source scripts/lib/x11-session.sh
# shellcheck source=lib/form1-geometry.sh
source scripts/lib/form1-geometry.sh
x11_session_start --screen 480x360x24 --dpi 96

shot() {
  sleep 0.5
  import -window root "$out/$1"
  echo "wrote $out/$1"
}

# The program in the foreground of its own process, to read its exit code.
QT_QPA_PLATFORM=xcb "$program" &
app=$!
x11_session_track "$app"

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
shot 01-start.png

click_at() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.2; }
click_at "$FORM1_EDIT1_X" "$FORM1_EDIT1_Y"
xdotool type --delay 50 "1"
xdotool key Tab
xdotool type --delay 50 "10"
click_at "$FORM1_BUTTON1_X" "$FORM1_BUTTON1_Y"   # "Найти"
shot 02-1-to-10.png

click_at "$FORM1_EDIT1_X" "$FORM1_EDIT1_Y"   # empty the lower bound and search again
xdotool key ctrl+a BackSpace
click_at "$FORM1_BUTTON1_X" "$FORM1_BUTTON1_Y"
timeout 30 xdotool search --sync --onlyvisible --name '^multiples$' >/dev/null
shot 03-error-box.png

xdotool key Return   # OK
sleep 0.5
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
xdotool key alt+F4
status=0
wait "$app" || status=$?
echo "multiples ended with exit code $status"
[[ $status -eq 0 ]]

# 2 GiB for the sequence of 1 to 536870911 cannot be had in 1.5 GiB of
# address space: the search fails with "Out of memory.".
(ulimit -v 1500000; exec env QT_QPA_PLATFORM=xcb "$program") &
app=$!
x11_session_track "$app"
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
click_at "$FORM1_EDIT1_X" "$FORM1_EDIT1_Y"
xdotool type --delay 50 "1"
xdotool key Tab
xdotool type --delay 50 "536870911"
click_at "$FORM1_BUTTON1_X" "$FORM1_BUTTON1_Y"
timeout 30 xdotool search --sync --onlyvisible --name '^multiples$' >/dev/null
shot 04-out-of-memory.png
xdotool key Return
sleep 0.5
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
click_at "$FORM1_EDIT1_X" "$FORM1_EDIT1_Y"
xdotool key ctrl+a
xdotool type --delay 50 "3"
xdotool key Home
sleep 0.3
# The caret blinks: a few shots, the one with the most dark pixels kept.
X=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $NF}')
Y=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $NF}')
best=0
for i in 1 2 3 4; do
  import -window root -crop "$((FORM1_EDIT1_WIDTH / 2))x$((FORM1_EDIT1_HEIGHT + 6))+$((X + FORM1_EDIT1_LEFT - 3))+$((Y + FORM1_EDIT1_TOP - 3))" +repage "$out/caret-$i.png"
  dark=$(convert "$out/caret-$i.png" -colorspace Gray -threshold 50% -negate -format '%[fx:mean*w*h]' info:)
  if (( ${dark%.*} > best )); then best=${dark%.*}; cp "$out/caret-$i.png" "$out/caret.png"; fi
  sleep 0.27
done
convert "$out/caret.png" -filter point -resize 400% "$out/05-edit-caret.png"
rm -f "$out"/caret*.png
echo "wrote $out/05-edit-caret.png"
xdotool key alt+F4
status=0
wait "$app" || status=$?
echo "multiples ended with exit code $status"
[[ $status -eq 0 ]]

#!/usr/bin/env bash
# Runs the window program on a virtual X display of its own, with a window
# manager for the frames, drives it with xdotool as a person would, and writes
# PNG screenshots of the screen:
#   01-start.png      the window as it opens
#   02-1-to-10.png    after typing 1 and 10 and pressing Найти
#   03-error-box.png  the error box for an empty lower bound
# then presses OK, closes the window with Alt+F4 and checks the exit code 0.
#
# Usage: scripts/screenshots.sh [BUILD_DIR [OUT_DIR]]
#   BUILD_DIR defaults to build/release, OUT_DIR to BUILD_DIR/screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
out=${2:-$build/screenshots}
program=$build/app/multiples
[[ -x $program ]] || { echo "no $program: build first (cmake --build --preset release)" >&2; exit 1; }
for tool in Xvfb openbox xdotool import xdpyinfo; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
mkdir -p "$out"

# A display number nobody uses.
number=77
while [[ -e /tmp/.X11-unix/X$number || -e /tmp/.X$number-lock ]]; do number=$((number + 1)); done
export DISPLAY=:$number

pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

Xvfb "$DISPLAY" -screen 0 480x360x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start on $DISPLAY" >&2; exit 1; }

openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

shot() {
  sleep 0.5
  import -window root "$out/$1"
  echo "wrote $out/$1"
}

# The program in the foreground of its own process, to read its exit code.
QT_QPA_PLATFORM=xcb "$program" &
app=$!
pids+=("$app")

window=$(xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
shot 01-start.png

# Positions within the client area, from the stored layout at 96 DPI.
click_at() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.2; }
click_at 130 18   # Edit1
xdotool type --delay 50 "1"
xdotool key Tab
xdotool type --delay 50 "10"
click_at 101 92   # Button1 "Найти"
shot 02-1-to-10.png

click_at 130 18   # Edit1: empty it and search again
xdotool key ctrl+a BackSpace
click_at 101 92
xdotool search --sync --onlyvisible --name '^multiples$' >/dev/null
shot 03-error-box.png

xdotool key Return   # OK
sleep 0.5
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
xdotool key alt+F4
status=0
wait "$app" || status=$?
pids=("${pids[@]/$app}")
echo "multiples ended with exit code $status"
[[ $status -eq 0 ]]

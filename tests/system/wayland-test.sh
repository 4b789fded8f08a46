#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# The clipboard on Wayland (Qt's wayland platform under weston): a text
# wl-copy offers pastes into a bound, the answer for 10..10^7 copied from the result field is read whole
# by wl-paste, and a copy that cannot have its memory ends the reader's read
# at once and shows the failure.
#
# Weston's headless backend has no seat, and without a seat no client has a
# clipboard; weston runs with its X11 backend on the private Xvfb instead,
# where xdotool's keys and clicks reach it as a person's would. Where its
# shell put the window is read from a screenshot of its output.
# Usage: wayland-test.sh BUILD_DIR   (runs its own Xvfb with openbox, and weston)
set -euo pipefail
build=$(cd "$1" && pwd)
lib=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib" && pwd)
# shellcheck source=../../scripts/lib/x11-session.sh
source "$lib/x11-session.sh"

x11_session_start --screen 640x480x24 --dpi 96
# shellcheck source=checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
cat >"$work/weston.ini" <<'INI'
[core]
idle-time=0
[shell]
panel-position=none
INI
weston --backend=x11-backend.so --use-pixman --width=400 --height=300 --socket=wayland-test \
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
keys() { xdotool key --delay 40 "$@"; sleep 0.3; }

# start_app [ADDRESS_SPACE_KB]: the program on weston, its window up
start_app() {
  if [[ -n ${1:-} ]]; then
    (ulimit -v "$1"; exec env QT_QPA_PLATFORM=wayland "$build/app/multiples") >"$work/app.log" 2>&1 & app=$!
  else
    QT_QPA_PLATFORM=wayland "$build/app/multiples" >"$work/app.log" 2>&1 & app=$!
  fi
  x11_session_track "$app"
  # Up when weston's output shows a window's worth of Qt's window colour.
  local width=0 _try
  for _try in $(seq 60); do
    sleep 0.5
    import -window "$output" "$work/window.png"
    read -r width _ < <(convert "$work/window.png" -fill black +opaque '#efefef' -trim \
      -format '%w %h %X %Y\n' info: 2>/dev/null || echo "0 0 0 0")
    [[ $width -lt 150 ]] || break
  done
  sleep 2  # shown, and a moment more to take input
}
# search UPPER: the first bound has the focus and holds what it has; the
# second bound, the button, and Tab on to the result field, which selects
# its whole text.
search() {
  keys Tab
  xdotool type --delay 40 "$1"
  keys Tab space
  sleep 2
  keys Tab
}

# The program is ended from outside: xdotool's clicks do not reliably reach
# the close button of Qt's decoration on weston's X11 backend.
end_app() { x11_session_end "$app"; }

# The keys go to weston's window.
xdotool windowactivate --sync "$output" >/dev/null 2>&1 || true

"$build/cli/multiples-cli" '$A' 10000000 | head -c -1 >"$work/answer"
printf '$A' | wl-copy
start_app
keys ctrl+a ctrl+v
search 10000000
keys ctrl+c
check "a text from wl-copy pastes into a bound, and the answer reads whole with wl-paste" \
  cmp -s "$work/answer" <(timeout 60 wl-paste --no-newline)
check "wl-paste is offered UTF-8 text" bash -c 'wl-paste --list-types | grep -qx "text/plain;charset=utf-8"'
end_app

# A copy that needs memory the program cannot have: a result field edited
# after the search holds its text in two pieces, which a reader gets as one
# copy. With the address space limited to what the program holds before the
# copy, and 16 MiB more, the reader's read ends at once with no data, the
# program shows "Out of memory." and goes on. Not under the sanitizers, which
# reserve terabytes of address space.
if grep -q '^MULTIPLES_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "skip the copy without memory: sanitizer build"
else
  printf '1' | wl-copy
  start_app
  keys ctrl+a ctrl+v
  search 10000000
  keys End x
  held=$(awk '/^VmSize:/ { print $2 }' /proc/"$app"/status)
  end_app
  start_app $((held + 16384))
  keys ctrl+a ctrl+v
  search 10000000
  keys End x ctrl+a ctrl+c
  check "a copy without memory ends the reader's read at once, with no data" \
    test "$(timeout 10 wl-paste --no-newline | wc -c)" -eq 0
  sleep 1
  import -window "$output" "$work/box.png"
  # The stop icon of the error box is the only red on the output.
  red=$(convert "$work/box.png" -fuzz 25% -fill white -opaque red -fill black +opaque white \
    -format '%[fx:mean > 0.005]' info: 2>/dev/null || echo 0)
  check "and the program shows the failure in its box" test "$red" = 1
  check "and says nothing of a failure it could not show" bash -c '! grep -q "could not be shown" "$1"' _ "$work/app.log"
  check "and goes on" kill -0 "$app"
  end_app
fi
[[ $failures -eq 0 ]] || { echo "--- program"; tail -n 20 "$work/app.log"; }
echo "$failures failed"
[[ $failures -eq 0 ]]

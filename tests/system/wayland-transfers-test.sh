#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# The Wayland owner's transfers under weston, bounded by count, never by
# time: the program, started with an open-file limit of 1024 (soft and hard,
# so that raising the soft one does not help), copies the answer for
# 1..10^7; a client of the test's own asks for it 1100 times into pipes it
# never reads; the program stays, its connection whole, holding fewer pipes
# than its limit less the descriptors it keeps free, and an honest reader
# then reads the whole answer. Started with a soft limit of 1024 under a
# hard one of 4096, it raises the soft one; a reader stopped (SIGSTOP) for
# 20 s in the middle of the answer for 1..3x10^7 reads it whole when it goes
# on.
#
# weston runs with its X11 backend on the private Xvfb (weston-session.sh).
# Usage: wayland-transfers-test.sh BUILD_DIR WAYLAND_FLOOD
set -euo pipefail
# weston passes the flood's 1100 pipes on: as many as this shell may have.
ulimit -Sn "$(ulimit -Hn)"
build=$(cd "$1" && pwd)
flood_client=$2
lib=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib" && pwd)
# shellcheck source=../../scripts/lib/x11-session.sh
source "$lib/x11-session.sh"
# shellcheck source=../../scripts/lib/weston-session.sh
source "$lib/weston-session.sh"

x11_session_start --screen 640x480x24 --dpi 96
# shellcheck source=checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
weston_session_start --size 400x300 --socket wayland-transfers
output=$weston_output
keys() { xdotool key --delay 40 "$@"; sleep 0.3; }

# start_app SOFT:HARD: the program on weston under that open-file limit, its
# window up (a window's worth of Qt's window colour on weston's output).
start_app() {
  prlimit --nofile="$1" env QT_QPA_PLATFORM=wayland "$build/app/multiples" >"$work/app.log" 2>&1 & app=$!
  x11_session_track "$app"
  # The process that shows the window and owns its descriptors: the
  # launcher's child.
  proc=
  local _wait
  for _wait in $(seq 100); do
    proc=$(pgrep -P "$app" | head -n 1) && [[ -n $proc ]] && break
    sleep 0.1
  done
  [[ -n $proc ]] || { echo "FAIL the program's window process did not start"; exit 1; }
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
# copy_answer UPPER: the first bound holds 1 (pasted from wl-copy's offer,
# made before the window came: wl-copy takes the keyboard focus on weston);
# the second bound, the button, and Tab on to the result field, which
# selects its whole text; copied.
copy_answer() {
  keys ctrl+a ctrl+v Tab
  xdotool type --delay 40 "$1"
  keys Tab space
  sleep 2
  keys Tab ctrl+c
}
end_app() { x11_session_end "$app"; }
# The program's own offer: UTF-8 under X11's names too, but no STRING, which
# wl-copy's has.
own_offer() { wl-paste --list-types 2>/dev/null | grep -qx UTF8_STRING && ! wl-paste --list-types | grep -qx STRING; }
whole() { cmp -s "$1" <(timeout 60 wl-paste --no-newline); }
limit_of() { awk '/^Max open files/ { print $4 " " $5 }' "/proc/$proc/limits"; }
pipes_of() { find "/proc/$1/fd" -lname 'pipe:*' 2>/dev/null | wc -l; }

"$build/cli/multiples-cli" 1 10000000 | head -c -1 >"$work/answer"
"$build/cli/multiples-cli" 1 30000000 | head -c -1 >"$work/answer2"

# ---- 1100 readers that never read, at a limit of 1024 -------------------------
# idle_again: weston's own read of a new selection has ended.
idle_again() { [[ $(pipes_of "$proc") -le $idle ]]; }
printf '1' | wl-copy
start_app 1024:1024
idle=$(pipes_of "$proc")
copy_answer 10000000
check "the program offers the copy itself" until_ok 60 own_offer
until_ok 60 idle_again || true
"$flood_client" 1100 >"$work/flood.out" 2>"$work/flood.err" & flood=$!
x11_session_track "$flood"
check "the flood's 1100 requests are sent" until_ok 120 grep -q '^sent 1100' "$work/flood.out"
# The program takes them in: its pipes climb, then stay under its limit.
settled() {
  local a b
  a=$(pipes_of "$proc"); sleep 0.5; b=$(pipes_of "$proc")
  [[ $a -gt 100 && $a -eq $b ]]
}
check "the program takes the flood in and settles" until_ok 60 settled
held=$(pipes_of "$proc")
check "the program lives through the flood, holding $held pipes, 256 descriptors short of its limit" \
  bash -c 'kill -0 "$1" && [[ $2 -le $((1024 - 256)) ]]' _ "$proc" "$held"
check "an honest reader reads the whole answer beside the flood" whole "$work/answer"
check "the program's connection to weston is whole" \
  bash -c '! grep -qi "fatal error\|file descriptor expected" "$1" && kill -0 "$2"' _ "$work/app.log" "$proc"
check "and it takes new copies: another reader reads whole again" whole "$work/answer"
kill "$flood" 2>/dev/null || true
wait "$flood" 2>/dev/null || true
end_app

# ---- a soft limit raised; a reader stopped for 20 s ---------------------------
printf '1' | wl-copy
start_app 1024:4096
idle=$(pipes_of "$proc")
check "the program raises its soft open-file limit to the hard one" test "$(limit_of)" = "4096 4096"
copy_answer 30000000
check "the program offers the second copy" until_ok 60 own_offer
until_ok 60 idle_again || true
# The reader writes into a FIFO this script reads 1 MB of, then stops it
# (SIGSTOP) and reads nothing for 20 s: its pipe from the program full, the
# program's transfer waiting.
mkfifo "$work/fifo"
wl-paste --no-newline >"$work/fifo" & reader=$!
exec 3<"$work/fifo"
head -c 1000000 <&3 >"$work/stopped"
kill -STOP "$reader"
sleep 20  # the stall under test: longer than any time limit a reader once had
kill -CONT "$reader"
cat <&3 >>"$work/stopped"
exec 3<&-
check "the reader stopped for 20 s goes on and reads the whole answer" cmp -s "$work/answer2" "$work/stopped"
wait "$reader" || true
check "and the program goes on" kill -0 "$proc"
end_app

[[ $failures -eq 0 ]] || { echo "--- program"; tail -n 20 "$work/app.log"; echo "--- flood"; cat "$work/flood.err"; }
echo "$failures failed"
[[ $failures -eq 0 ]]

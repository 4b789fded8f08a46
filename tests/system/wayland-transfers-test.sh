#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# The Wayland owner's transfers on a desktop people run (weston, sway,
# mutter or KWin, nested on a private Xvfb), bounded by count, never by
# time: the program, started with an open-file limit of 1024 (soft and hard,
# so that raising the soft one does not help), copies the answer for
# 1..10^7; a client of the test's own asks for it 1100 times into pipes it
# never reads; the program stays, its connection whole, holding fewer pipes
# than its limit less the descriptors it keeps free, and an honest reader
# then reads the whole answer. Started with a soft limit of 1024 under a
# hard one of 4096, it raises the soft one; a reader stopped (SIGSTOP) in
# the middle of the answer for 1..3x10^7, until its pipe is full and another
# reader has read the whole answer beside it, reads it whole when it goes on
# (no time limit on a stalled reader: the transfers' unit tests stall one
# for a year of their clock).
# Usage: wayland-transfers-test.sh weston|sway|mutter|kwin BUILD_DIR WAYLAND_FLOOD
#   (in a D-Bus session of its own: dbus-run-session -- wayland-transfers-test.sh ...)
set -euo pipefail
desktop=$1
build=$(cd "$2" && pwd)
flood_client=$3
# The compositor passes the flood's 1100 pipes on: as many as this shell may
# have.
ulimit -Sn "$(ulimit -Hn)"
lib=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib" && pwd)
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=../../scripts/lib/x11-session.sh
source "$lib/x11-session.sh"
# shellcheck source=../../scripts/lib/weston-session.sh
source "$lib/weston-session.sh"
# shellcheck source=../../scripts/lib/wayland-desktops.sh
source "$lib/wayland-desktops.sh"
[[ -n ${DBUS_SESSION_BUS_ADDRESS:-} ]] || { echo "run me under dbus-run-session" >&2; exit 1; }

x11_session_start --screen 1024x768x24 --dpi 96
# shellcheck source=checks.sh
source "$here/checks.sh"
# shellcheck source=wayland-program.sh
source "$here/wayland-program.sh"
export HOME=$work/home
mkdir -m 700 "$HOME"
desktop_session_start "$desktop" "$work/desktop"

# copy_answer UPPER: 1..UPPER searched and copied: the bounds, the button,
# and Tab into the result field, which selects its whole text.
copy_answer() {
  wayland_type 1
  wayland_keys Tab
  wayland_type "$1"
  wayland_copy Tab space Tab ctrl+c
}
end_app() { x11_session_end "$app"; }
paste() { timeout 60 wl-paste --no-newline; }
whole() { cmp -s "$1" <(paste); }
limit_of() { awk '/^Max open files/ { print $4 " " $5 }' "/proc/$shown/limits"; }
pipes_of() { { find "/proc/$1/fd" -lname "pipe:*" 2>/dev/null || true; } | wc -l; }
# stdin_full PID: the pipe that is the standard input of process PID holds
# all it can: its writer waits.
stdin_full() {
  python3 - "$1" <<'END'
import fcntl, os, struct, sys, termios
F_GETPIPE_SZ = 1032
pipe = os.open("/proc/%s/fd/0" % sys.argv[1], os.O_RDONLY | os.O_NONBLOCK)
queued = struct.unpack("i", fcntl.ioctl(pipe, termios.FIONREAD, b"\0" * 4))[0]
sys.exit(0 if queued >= fcntl.fcntl(pipe, F_GETPIPE_SZ) - 4096 else 1)
END
}

"$build/cli/multiples-cli" 1 10000000 | head -c -1 >"$work/answer"
"$build/cli/multiples-cli" 1 30000000 | head -c -1 >"$work/answer2"

# ---- 1100 readers that never read, at a limit of 1024 -------------------------
# idle_again: a read of the new clipboard by the compositor itself (weston
# and mutter keep a copy of their own) has ended.
idle_again() { [[ $(pipes_of "$shown") -le $idle ]]; }
flood_start=$SECONDS
wayland_start prlimit --nofile=1024:1024
idle=$(pipes_of "$shown")
copy_answer 10000000
check "the copy reads whole" until_ok 60 whole "$work/answer"
until_ok 60 idle_again || true
"$flood_client" 1100 >"$work/flood.out" 2>"$work/flood.err" & flood=$!
x11_session_track "$flood"
check "the flood's 1100 requests are sent" until_ok 120 grep -q '^sent 1100' "$work/flood.out"
# The program takes them in: its pipes climb, then stay under its limit.
settled() {
  local a b
  a=$(pipes_of "$shown"); sleep 0.5; b=$(pipes_of "$shown")
  [[ $a -gt 100 && $a -eq $b ]]
}
check "the program takes the flood in and settles" until_ok 60 settled
held=$(pipes_of "$shown")
check "the program lives through the flood, holding $held pipes, 256 descriptors short of its limit" \
  bash -c 'kill -0 "$1" && [[ $2 -le $((1024 - 256)) ]]' _ "$shown" "$held"
check "an honest reader reads the whole answer beside the flood" whole "$work/answer"
check "the program's connection to the compositor is whole" \
  bash -c '! grep -qi "fatal error\|file descriptor expected" "$1" && kill -0 "$2"' _ "$log" "$shown"
check "and it takes new reads: another reader reads whole again" whole "$work/answer"
kill "$flood" 2>/dev/null || true
wait "$flood" 2>/dev/null || true
end_app
flood_log=$log
echo "the flood took $((SECONDS - flood_start)) s"

# ---- a soft limit raised; a reader stopped -----------------------------------
stall_start=$SECONDS
wayland_start prlimit --nofile=1024:4096
check "the program raises its soft open-file limit to the hard one" test "$(limit_of)" = "4096 4096"
idle=$(pipes_of "$shown")
copy_answer 30000000
check "the second copy reads whole" until_ok 60 whole "$work/answer2"
until_ok 60 idle_again || true
# The reader writes into a FIFO this script reads 1 MB of, then stops it
# (SIGSTOP: wl-paste and the cat it reads the program's pipe with) and reads
# nothing until that pipe is full, the program's transfer waiting, and
# another reader has read the whole answer.
mkfifo "$work/fifo"
timeout 120 wl-paste --no-newline >"$work/fifo" & reader=$!
exec 3<"$work/fifo"
head -c 1000000 <&3 >"$work/stopped"
pasting=$(pgrep -P "$reader" -x wl-paste)
copier=$(pgrep -P "$pasting" -x cat)
kill -STOP "$pasting" "$copier"
check "the stopped reader's pipe fills: the program's transfer to it waits" until_ok 60 stdin_full "$copier"
check "beside the stopped reader, another reads the whole answer" whole "$work/answer2"
kill -CONT "$copier" "$pasting"
cat <&3 >>"$work/stopped"
exec 3<&-
check "the stopped reader goes on and reads the whole answer" cmp -s "$work/answer2" "$work/stopped"
wait "$reader" || true
check "and the program goes on" kill -0 "$shown"
end_app
echo "the stall took $((SECONDS - stall_start)) s"

[[ $failures -eq 0 ]] || {
  echo "--- program under the flood"; grep -v '^\[ *[0-9.]*\] ' "$flood_log" | tail -n 20
  echo "--- program beside the stalled reader"; grep -v '^\[ *[0-9.]*\] ' "$log" | tail -n 20
  echo "--- flood"; cat "$work/flood.err"
  echo "--- compositor"; tail -n 20 "$desktop_log"
}
echo "$failures failed"
[[ $failures -eq 0 ]]

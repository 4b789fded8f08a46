#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# Copy, quit, paste: with a clipboard manager running (xfsettingsd, Debian's
# xfce4-settings), what the program copied can still be pasted after its
# window closed, or after SIGTERM, SIGINT or SIGHUP ended it, and the program
# still ends at once for whoever started it, with exit code 0. A second
# signal to the process that hands the clipboard over ends it at once. Then,
# with a manager of the tests' own that says when it has the text: the
# manager's reply ends that process. What the manager is offered goes by
# size: a text that comes in one property is handed over as UTF8_STRING
# alone, which xclip, xsel, GTK and Qt programs all paste from the manager; a
# larger one is not handed over (the manager would take the clipboard before
# it has the text and give pastes an empty one meanwhile): the program serves
# on, every paste from the close on is whole, and the manager's memory stays
# as it was. A manager that refuses the hand-over leaves the program serving.
# Usage: clipboard-manager-test.sh BUILD_DIR SELECTION_READER QT_PASTER
#   (in a D-Bus session of its own: dbus-run-session -- clipboard-manager-test.sh ...;
#    runs its own Xvfb with openbox)
set -euo pipefail
build=$(cd "$1" && pwd)
reader=$2
qt_paster=$3
lib=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib" && pwd)
# shellcheck source=../../scripts/lib/x11-session.sh
source "$lib/x11-session.sh"
# shellcheck source=../../scripts/lib/form1-geometry.sh
source "$lib/form1-geometry.sh"
[[ -n ${DBUS_SESSION_BUS_ADDRESS:-} ]] || { echo "run me under dbus-run-session" >&2; exit 1; }

x11_session_start --screen 640x480x24 --dpi 96
# shellcheck source=checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

xfsettingsd --no-daemon >"$work/xfsettingsd.log" 2>&1 & manager=$!; x11_session_track "$manager"
for _ in $(seq 200); do
  "$reader" -s CLIPBOARD_MANAGER --owned && break
  sleep 0.1
done
"$reader" -s CLIPBOARD_MANAGER --owned || { cat "$work/xfsettingsd.log" >&2; echo "FAIL no clipboard manager"; exit 1; }

# The manager takes the clipboard over once the program is gone: polled for.
pasted_whole() {
  local _
  for _ in $(seq 100); do
    cmp -s "$work/answer" <(timeout 20 xclip -o -selection clipboard 2>/dev/null) && return 0
    sleep 0.1
  done
  return 1
}
# The program's copy of the answer is the clipboard: TARGET_SIZES, which only
# the program answers, tells the answer's size.
program_holds_answer() {
  [[ $(timeout 20 "$reader" TARGET_SIZES 2>/dev/null | awk 'NR == 2') == "$(stat -c %s "$work/answer")" ]]
}
copy_answer() {  # copy_answer UPPER: the window searches 1..UPPER and copies the answer
  "$build/cli/multiples-cli" 1 "$1" | head -c -1 >"$work/answer"
  start_multiples "$build"
  click "$FORM1_EDIT1_X" "$FORM1_EDIT1_Y"; type_text 1
  keys Tab; type_text "$1"
  click "$FORM1_BUTTON1_X" "$FORM1_BUTTON1_Y"
  wait_for_answer "$work/answer"
  keys ctrl+a ctrl+c
  until_ok 20 program_holds_answer || echo "the program's copy of 1..$1 is not the clipboard" >&2
}
# The program ends for its starter at once: wait_for_exit's 20 s are a
# guard against a hang only.

for ending in close:10 close:1000000 TERM:1000000 INT:10 HUP:10; do
  way=${ending%%:*} upper=${ending#*:}
  copy_answer "$upper"
  start=$(date +%s.%N)
  if [[ $way == close ]]; then stop_multiples; else stop_multiples "$way"; fi
  echo "1..$upper, $way: the program ended $(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }') s after it"
  check "1..$upper, $way: the program ends with exit code 0" test "$status" = 0
  check "1..$upper, $way: pasted whole after the program ended" \
    pasted_whole
done

# ---- what the manager is offered, by size -----------------------------------

# paste_with PASTER: the clipboard's text on standard output, pasted by
# xclip, xsel, a GTK program or a Qt program.
paste_with() {
  case $1 in
    xclip) timeout 60 xclip -o -selection clipboard ;;
    xsel) timeout 60 xsel -o -b ;;
    gtk) timeout 60 /usr/bin/python3 -c '
import sys, gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk
text = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()
sys.exit(1 if text is None else sys.stdout.write(text) and 0)' ;;
    qt) timeout 60 env -u QT_QPA_PLATFORM "$qt_paster" ;;
  esac
}
pastes_whole() {  # pastes_whole COUNT PASTER...: COUNT rounds of a paste by each, back to back, all whole
  local round=0 paster
  while [[ $round -lt $1 ]]; do
    for paster in "${@:2}"; do
      cmp -s "$work/answer" <(paste_with "$paster" 2>/dev/null) || { echo "round $round: $paster got no whole text" >&2; return 1; }
    done
    round=$((round + 1))
  done
}
manager_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$manager/status"; }
close_window() {  # the window closed as a person does, its serving process in $server
  server=$(xdotool getwindowpid "$window")
  stop_multiples
}
# Ended once it is a zombie: its parent, the init process, reaps it when it
# gets to it (up to 1.6 s later in a container).
serving() { [[ -e /proc/$server ]] && ! grep -q '^State:[[:space:]]*Z' "/proc/$server/status" 2>/dev/null; }

# 2.6 MB, one property: handed over. Pastes from the close on are whole
# (the manager takes the clipboard with the text), the program ends once the
# manager has it, every paster gets it whole from the manager, which keeps
# one copy of it, not one for each of the program's text targets (it grows
# by 1-2 times the text for the one, by 6 times for all five).
copy_answer 1000000
size=$(stat -c %s "$work/answer")
before=$(manager_kib)
close_window
check "1..1000000 handed over: every paste from the close on is whole" pastes_whole 10 xclip
check "1..1000000 handed over: the program ends once the manager has it" until_ok 10 eval '! serving'
grown=$(($(manager_kib) - before))
echo "1..1000000 ($size bytes) handed over: the manager grew by $grown KiB"
check "1..1000000 handed over: the manager keeps one copy" test $((grown * 1024)) -lt $((3 * size))
check "1..1000000 from the manager: xclip, xsel, GTK and Qt paste it whole" pastes_whole 1 xclip xsel gtk qt

# 96 MB: not handed over. Every paste from the close on is whole, the
# program serves on, the manager does not grow by a copy; another program's
# copy ends the program.
copy_answer 30000000
before=$(manager_kib)
close_window
check "1..30000000: the program ends for its starter with exit code 0" test "$status" = 0
check "1..30000000: every paste from the close on is whole" pastes_whole 3 xclip xsel
check "1..30000000: the program serves on after the close" serving
grown=$(($(manager_kib) - before))
echo "1..30000000: the manager grew by $grown KiB"
check "1..30000000: the manager holds no copy of it" test "$grown" -lt $((100 * 1024))
echo other | xclip -selection clipboard
check "1..30000000: another program's copy ends the serving process" until_ok 10 eval '! serving'

# A second SIGTERM to the process that hands the clipboard over (the manager
# is held still meanwhile, so it would go on serving) ends it at once. The
# first, to the program, ends it for its starter as a close does.
copy_answer 1000
server=$(xdotool getwindowpid "$window")
kill -STOP "$manager"
stop_multiples TERM
check "SIGTERM while the manager is held still: the program ends with exit code 0" test "$status" = 0
check "and a process of it stays to hand the clipboard over" serving
kill -TERM "$server" 2>/dev/null || true
check "a second SIGTERM ends that process" until_ok 5 eval '! serving'
kill -CONT "$manager"

# Closed, then SIGTERM while the clipboard is handed over (the manager held
# still): the starter has its exit code 0 at the close, and the signal ends
# the process that hands the clipboard over at once, not after the
# hand-over's wait for quiet.
window_gone() { [[ -z $(xdotool search --onlyvisible --name '^Form1$' 2>/dev/null) ]]; }
copy_answer 1000
server=$(xdotool getwindowpid "$window")
kill -STOP "$manager"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
xdotool key alt+F4
until_ok 20 window_gone || echo "the window did not close" >&2
wait_for_exit
check "closed while the manager is held still: the program ends with exit code 0" test "$status" = 0
check "and a process of it stays to hand the clipboard over" serving
start=$(date +%s.%N)
kill -TERM "$server" 2>/dev/null || true
check "closed, then SIGTERM while handing over ends that process at once" until_ok 5 eval '! serving'
echo "closed, then TERM: the serving process ended $(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }') s after the signal"
kill -CONT "$manager"

# ---- the manager's reply ends the hand-over ---------------------------------

# The reader as a manager: it saves the text, replies, and then goes on
# asking the program for the clipboard's TIMESTAMP, which keeps a program
# that ignores the reply and waits for quiet busy for 10 s and more (it
# does not take the clipboard itself: the program still owns it). It tells
# how long after its reply the program's claim on the clipboard went.
kill "$manager"; wait "$manager" || true
for _ in $(seq 200); do
  "$reader" -s CLIPBOARD_MANAGER --owned || break
  sleep 0.1
done
"$reader" --manage -o "$work/managed" >"$work/managed.out" 2>&1 & own=$!; x11_session_track "$own"
for _ in $(seq 200); do
  "$reader" -s CLIPBOARD_MANAGER --owned && break
  sleep 0.1
done
copy_answer 1000000
stop_multiples
managed=0
timeout 30 tail --pid="$own" -f /dev/null && wait "$own" || managed=$?
read -r took answered _ <"$work/managed.out" || true
echo "own manager: the program ended ${took:-?} s after the reply, answering ${answered:-?} requests meanwhile"
check "own manager: the program ends with exit code 0" test "$status" = 0
check "own manager: it was asked to save and saw the program end" test "$managed" = 0
check "own manager: it saved the text whole" cmp -s "$work/answer" "$work/managed.0"
# Well below the 10 s a program ignoring the reply would go on, and far
# above the 0.05 s it takes unloaded.
check "own manager: the program ends at once after the reply" awk -v t="${took:-99}" 'BEGIN { exit !(t < 2.5) }'

# ---- a manager that refuses ---------------------------------------------------

# It answers the request to save with None: the program is not taken as
# having handed the clipboard over, and serves on until another program
# copies.
for _ in $(seq 200); do
  "$reader" -s CLIPBOARD_MANAGER --owned || break
  sleep 0.1
done
"$reader" --manage --refuse 2>"$work/refused.err" & refuser=$!; x11_session_track "$refuser"
for _ in $(seq 200); do
  "$reader" -s CLIPBOARD_MANAGER --owned && break
  sleep 0.1
done
copy_answer 1000
close_window
check "refused: the program ends for its starter with exit code 0" test "$status" = 0
refused=0
timeout 30 tail --pid="$refuser" -f /dev/null && wait "$refuser" || refused=$?
cat "$work/refused.err" >&2
check "refused: the clipboard stays the program's after the refusal" test "$refused" = 0
check "refused: the program serves on" serving
check "refused: pasted whole from the program" pastes_whole 1 xclip
echo other | xclip -selection clipboard
check "refused: another program's copy ends the serving process" until_ok 10 eval '! serving'
echo "$failures failed"
[[ $failures -eq 0 ]]

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# shellcheck shell=bash

# Shared by the system test scripts, sourced after x11_session_start: a
# scratch folder in $work, removed at exit; checks that report each outcome
# and count the failures in $failures; and the window program started on the
# session's display, with a person's clicks and keys for it, waited for and
# ended. The functions on Form1's controls need scripts/lib/form1-geometry.sh.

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
# its process in $app, its window Form1 in $window, active, its presses
# watched (watch_presses).
start_multiples() {
  env -u QT_QPA_PLATFORM "$1/app/multiples" & app=$!
  x11_session_track "$app"
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  watch_presses
}

# watch_presses: the window sets _NET_WM_USER_TIME on itself at each key and
# button press it takes, in the order it takes them; xprop -spy prints each
# change into $presses, so that the keys and clicks below wait until the
# program has taken theirs, not for a time. The spy is seen to listen (a
# property of the test's own, set on the window until the spy shows it)
# before any press is counted.
watch_presses() {
  [[ -z ${presses_spy:-} ]] || x11_session_end "$presses_spy"
  presses=$work/presses.$window
  # The spy watches only atoms that exist when it starts: the test's own is
  # made first (else, when the spy wins the race, it never sees it).
  xprop -id "$window" -f _MULTIPLES_TEST_SPY 8s -set _MULTIPLES_TEST_SPY starting
  stdbuf -oL xprop -spy -id "$window" _NET_WM_USER_TIME _MULTIPLES_TEST_SPY >"$presses" 2>/dev/null &
  presses_spy=$!
  x11_session_track "$presses_spy"
  until_ok 20 spy_listens || {
    echo "xprop -spy did not listen to the window $window ($(kill -0 "$presses_spy" 2>/dev/null && echo running || echo ended)):" >&2
    head -c 2000 "$presses" >&2
    xwininfo -id "$window" 2>&1 | head -n 8 >&2
    return 1
  }
}
spy_listens() {
  xprop -id "$window" -f _MULTIPLES_TEST_SPY 8s -set _MULTIPLES_TEST_SPY listening
  grep -q '^_MULTIPLES_TEST_SPY.*listening' "$presses"
}
presses_taken() { grep -c '^_NET_WM_USER_TIME(' "$presses" || true; }
presses_reach() { [[ $(presses_taken) -ge $1 ]]; }

# pressed COUNT COMMAND...: runs the xdotool COMMAND, then waits until the
# window has taken its COUNT presses (20 s at most).
pressed() {
  local expected=$(($(presses_taken) + $1))
  shift
  "$@"
  until_ok 20 presses_reach "$expected" || { echo "the window did not take $*" >&2; return 1; }
}

# click X Y [BUTTON], double_click X Y: at a point of the window's client
# area. keys KEY...: xdotool's keys (ctrl+a, Tab, ...), a press for each key
# of a combination. type_text TEXT: typed, a press for each character (digits,
# letters: no Shift).
click() { pressed 1 xdotool mousemove --window "$window" "$1" "$2" click "${3:-1}"; }
double_click() { pressed 2 xdotool mousemove --window "$window" "$1" "$2" click --repeat 2 --delay 80 1; }
keys() {
  local count=0 key plus
  for key in "$@"; do
    plus=${key//[!+]/}
    count=$((count + ${#plus} + 1))
  done
  pressed "$count" xdotool key --delay 30 "$@"
}
type_text() { pressed "${#1}" xdotool type --delay 20 "$1"; }

# offer_clipboard FILE: another program (xclip) owns the clipboard with
# FILE; $offered is its process. A paste of another program's text comes
# while the window goes on, so a script waits for it before its next key:
# offer_read_count is how many reads xclip has answered to their end, and
# paste_from_offer KEYS... presses the keys (ctrl+v among them) and waits
# until one more read has ended.
offer_clipboard() {
  offer_log=$work/offer.$((++offer_number))
  xclip -verbose -quiet -i -selection clipboard "$1" >"$offer_log" 2>&1 & offered=$!
  x11_session_track "$offered"
  until_ok 20 offer_reads_reach 0
}
offer_read_count() { echo $(($(grep -c 'Waiting for selection request number' "$offer_log" || true) - 1)); }
offer_reads_reach() { [[ $(offer_read_count) -ge $1 ]]; }
paste_from_offer() {
  local expected=$(($(offer_read_count) + 1))
  keys "$@"
  until_ok 60 offer_reads_reach "$expected" || { echo "the window did not read the offered text" >&2; return 1; }
}
offer_number=0

# until_ok TIMEOUT COMMAND...: polls until the command succeeds, for at most
# TIMEOUT seconds.
until_ok() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [[ $SECONDS -lt $deadline ]] || return 1
    sleep 0.1
  done
}

# paced_read BYTES_PER_SECOND: copies stdin to stdout no faster than that,
# at most 64 KiB a read, as a slow reader of a selection does; says "began"
# on stderr once the first bytes have come.
paced_read() {
  python3 -c '
import sys, time
rate = float(sys.argv[1])
start = None
done = 0
while True:
    chunk = sys.stdin.buffer.read1(65536)
    if not chunk:
        break
    if start is None:
        start = time.monotonic()
        print("began", file=sys.stderr, flush=True)
    sys.stdout.buffer.write(chunk)
    done += len(chunk)
    time.sleep(max(0.0, start + done / rate - time.monotonic()))
' "$1"
}

# wait_for_answer FILE: after a search, the result field in focus (a click)
# and its whole text selected (Ctrl+A, the primary selection), polled until
# that text is FILE byte for byte (60 s at most); fails when it never is.
wait_for_answer() {
  local answer=$1 deadline=$((SECONDS + 60))
  click "$FORM1_EDIT3_X" "$FORM1_EDIT3_Y"
  until keys ctrl+a && cmp -s "$answer" <(timeout 20 xclip -o -selection primary 2>/dev/null); do
    [[ $SECONDS -lt $deadline ]] || { echo "the result field never held $answer" >&2; return 1; }
    sleep 0.2
  done
}

# wait_for_exit: waits for the program to end (20 s at most, a guard against
# a hang); its exit status in $status, or "timeout" while it still runs (it
# is then ended at exit).
wait_for_exit() {
  status=0
  if timeout 20 tail --pid="$app" -f /dev/null; then
    wait "$app" || status=$?
  else
    status=timeout
  fi
}

# stop_multiples [SIGNAL]: closes the window as a person does (Alt+F4), or
# sends the program SIGNAL, and waits for it to end (wait_for_exit).
stop_multiples() {
  if [[ -z ${1:-} ]]; then
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    xdotool key alt+F4
  else
    kill -s "$1" "$app"
  fi
  wait_for_exit
}

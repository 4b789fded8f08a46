#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# What was copied outlives the window, on a desktop people run: X11 (openbox,
# with or without xfsettingsd as clipboard manager), weston, sway, mutter or
# KWin, each nested on a private Xvfb where xdotool's keys reach the window
# through the compositor. For 1..10, 1..3x10^7 and the whole 1..536870911 the
# window searches and copies its answer with the keys, and the window is
# closed (Alt+F4 on X11, SIGTERM to the program on Wayland: a close there
# needs a click on a decoration whose place the compositor decides):
#   - the program ends at once for whoever started it, with exit code 0, and
#     its window is gone, while a process of it stays on to serve the copy;
#   - a paste after the close is the answer whole (sha256 against
#     multiples-cli), as is the whole answer read by a reader that began
#     before the close and reads at 250 MB/s;
#   - once another program copies (with a clipboard manager and a text of
#     one property, 1..10: once the manager has the text) that process ends
#     by itself, after a reader begun after the close and still reading then
#     has read the whole answer.
# A close with only a selection made, nothing copied, ends the program whole
# at once; the display's end ends the serving process. Times and the serving process's memory are printed, not judged.
# Usage: after-close-test.sh x11|x11-manager|weston|sway|mutter|kwin BUILD_DIR SELECTION_READER
#   (in a D-Bus session of its own: dbus-run-session -- after-close-test.sh ...;
#    runs its own Xvfb with openbox, and the compositor)
set -euo pipefail
desktop=$1
build=$(cd "$2" && pwd)
reader=$3
lib=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib" && pwd)
# shellcheck source=../../scripts/lib/x11-session.sh
source "$lib/x11-session.sh"
# shellcheck source=../../scripts/lib/weston-session.sh
source "$lib/weston-session.sh"
# shellcheck source=../../scripts/lib/wayland-desktops.sh
source "$lib/wayland-desktops.sh"
[[ -n ${DBUS_SESSION_BUS_ADDRESS:-} ]] || { echo "run me under dbus-run-session" >&2; exit 1; }

x11_session_start --screen 1024x768x24 --dpi 96
# shellcheck source=checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
export HOME=$work/home
mkdir -m 700 "$HOME"

case $desktop in
  x11) ;;
  x11-manager)
    xfsettingsd --no-daemon >"$work/xfsettingsd.log" 2>&1 & manager=$!; x11_session_track "$manager"
    until_ok 30 "$reader" -s CLIPBOARD_MANAGER --owned ||
      { cat "$work/xfsettingsd.log" >&2; echo "FAIL no clipboard manager"; exit 1; } ;;
  weston | sway | mutter | kwin) desktop_session_start "$desktop" "$work/desktop" ;;
  *) echo "after-close-test.sh: unknown desktop $desktop" >&2; exit 2 ;;
esac

if [[ $desktop == x11* ]]; then
  platform=xcb
  read_clipboard() { timeout 120 "$reader" -s clipboard UTF8_STRING; }
  copy_other() { printf 'another program' | timeout 10 xclip -selection clipboard -i; }
else
  platform=wayland
  read_clipboard() { timeout 120 wl-paste --no-newline; }
  copy_other() { printf 'another program' | timeout 10 wl-copy; }
fi

# sha256 of the answer for 1..UPPER, as the result field holds it (the
# command line's without its newline), and its length.
answer_sum() { "$build/cli/multiples-cli" 1 "$1" | head -c -1 | sha256sum | cut -d' ' -f1; }
answer_length() { "$build/cli/multiples-cli" 1 "$1" | head -c -1 | wc -c; }
clipboard_length() { read_clipboard 2>/dev/null | wc -c; }
clipboard_sum() { read_clipboard 2>/dev/null | sha256sum | cut -d' ' -f1; }

# The program, its window up and in focus, the first bound's: on X11 the
# window found by its name, on Wayland once libwayland's log of the
# program's messages (WAYLAND_DEBUG, in $log) shows the keyboard's focus
# entering it. A read of the clipboard there may take the focus (a reader
# without the data-control protocol makes a surface of its own for it), so
# the keys come first, then the reads.
runs=0
start_program() {
  runs=$((runs + 1)) log=$work/app.$runs.log
  if [[ $platform == xcb ]]; then
    env QT_QPA_PLATFORM=xcb "$build/app/multiples" >"$log" 2>&1 & app=$!
    x11_session_track "$app"
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  else
    env QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client "$build/app/multiples" >"$log" 2>&1 & app=$!
    x11_session_track "$app"
    xdotool windowactivate --sync "$desktop_output" >/dev/null 2>&1 || true
    focused() { grep -q 'wl_keyboard@[0-9]*\.enter' "$log"; }
    until_ok 60 focused || { echo "FAIL the window did not get the focus"; tail -n 20 "$log"; exit 1; }
  fi
  # The process that shows the window: the launcher's child.
  server=$(pgrep -P "$app" | head -n 1)
}

# ended_well: the exit status is 0; under the sanitizers, a leak exit code
# (MULTIPLES_LEAK_EXIT, from the libraries' blocks left at the end) is said
# and taken for it.
ended_well() {
  if [[ -n ${MULTIPLES_LEAK_EXIT:-} && $status == "$MULTIPLES_LEAK_EXIT" ]]; then
    echo "note: leaks reported at exit (see the program's log)"
    return 0
  fi
  [[ $status == 0 ]]
}

# close: as a person closes the window; sets $took to the seconds until the
# program ended for its starter, and $status to its exit status.
close_program() {
  local start=$EPOCHREALTIME
  closed_at=$start
  if [[ $platform == xcb ]]; then
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    xdotool key alt+F4
  else
    kill -TERM "$app"
  fi
  # Polled more often than wait_for_exit does: the time is printed. A sound
  # program ends for its starter in a tenth of a second; one that does not
  # within 10 s never will, and every later case would wait for it too.
  local deadline=$((SECONDS + 10))
  while x11_session_running "$app" && [[ $SECONDS -lt $deadline ]]; do sleep 0.01; done
  if x11_session_running "$app"; then
    echo "FAIL the program did not end for its starter within 10 s of the close"
    grep -v '^\[ *[0-9.]*\] ' "$log" | tail -n 20
    exit 1
  fi
  wait_for_exit
  took=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }')
}

# On Wayland: the program destroyed its window's role (logged by libwayland
# before the program let its starter go, and with it its log).
window_gone() {
  if [[ $platform == xcb ]]; then
    [[ -z $(xdotool search --onlyvisible --name '^Form1$' 2>/dev/null) ]]
  else
    grep -q -- '-> xdg_toplevel@[0-9]*\.destroy()' "$log"
  fi
}
running() { [[ -e /proc/$server ]] && ! grep -q '^State:.*Z' "/proc/$server/status" 2>/dev/null; }
# The most the serving process held while COMMAND ran, in MiB.
rss_during() {
  local out=$work/rss
  # A first sample before the command: a quick one may end before the
  # sampler's first round.
  awk '/^VmRSS/ { print $2 }' "/proc/$server/status" >"$out" 2>/dev/null || true
  ( most=$(cat "$out" 2>/dev/null || echo 0); while running; do
      kb=$(awk '/^VmRSS/ { print $2 }' "/proc/$server/status" 2>/dev/null || echo 0)
      [[ ${kb:-0} -le $most ]] || { most=$kb; echo "$most" >"$out"; }
      sleep 0.05
    done ) & local sampler=$!
  "$@" || true
  kill "$sampler" 2>/dev/null || true; wait "$sampler" 2>/dev/null || true
  rss=$(awk '{ printf "%.0f", $1 / 1024 }' "$out" 2>/dev/null || true)
  [[ -n $rss ]] || rss='?'  # it ended before the first sample
  rm -f "$out"
}

# seconds_to_end START: the seconds from START until the watcher saw the
# serving process end ("still running" if it has not).
seconds_to_end() {
  if running; then
    kill "$watcher" 2>/dev/null || true; wait "$watcher" 2>/dev/null || true
    echo "(still running)"
    return
  fi
  # Called in a command substitution, whose shell cannot wait for the
  # watcher: its note is polled for.
  until_ok 5 test -s "$work/ended" || { echo "(its end not seen)"; return; }
  awk -v a="$1" -v b="$(cat "$work/ended")" 'BEGIN { printf "%.2f", b - a }'
}

for upper in 10 30000000 536870911; do
  sum=$(answer_sum "$upper") length=$(answer_length "$upper")
  start_program
  # The bounds, the button, and Tab into the result field, which selects
  # its whole text, then the copy.
  xdotool type --delay 30 1; xdotool key Tab; xdotool type --delay 30 "$upper"
  xdotool key --delay 30 Tab space Tab ctrl+c
  copied() { [[ $(clipboard_length) == "$length" ]]; }
  # Seconds for the whole answer; a short one is there at once. Nothing
  # after this can pass without the copy: a copy that never takes ends the
  # test in seconds.
  if ! until_ok $((upper > 1000000 ? 180 : 15)) copied; then
    echo "FAIL 1..$upper: the answer is not copied"
    grep -v '^\[ *[0-9.]*\] ' "$log" | tail -n 20
    exit 1
  fi
  echo "ok   1..$upper: the answer is copied"
  early=
  if [[ $upper == 536870911 ]]; then
    # A reader at 250 MB/s, begun before the close.
    read_clipboard 2>/dev/null | paced_read 250e6 2>"$work/early.began" | sha256sum | cut -d' ' -f1 >"$work/early" &
    early=$!
    early_began() { [[ -s $work/early.began ]]; }
    until_ok 60 early_began || echo "the early reader's read did not begin" >&2
  fi
  close_program
  # When the serving process ends, seen by a watcher of its own: the checks
  # below read the clipboard whole first, which takes seconds of its own.
  rm -f "$work/ended"
  ( while running; do sleep 0.02; done; echo "$EPOCHREALTIME" >"$work/ended" ) & watcher=$!
  gone=yes; until_ok 10 window_gone || gone=no
  echo "1..$upper: the program ended for its starter $took s after the close (window gone: $gone)"
  check "1..$upper: closed, the program ends with exit code 0" ended_well
  check "1..$upper: its window is gone" test "$gone" = yes
  if [[ $desktop == x11-manager && $length -le 4000000 ]]; then
    # xfsettingsd owns the clipboard from the hand-over's start and refuses
    # it until it has read the whole text (seconds for the whole answer).
    pasted() { [[ $(clipboard_sum) == "$sum" ]]; }
    rss_during until_ok 120 pasted
    check "1..$upper: pasted whole after the close, from the manager" pasted
  else
    got=
    rss_during eval 'got=$(clipboard_sum)'
    check "1..$upper: pasted whole after the close" test "$got" = "$sum"
  fi
  echo "1..$upper: the serving process held ${rss} MiB at most during a paste"
  if [[ -n $early ]]; then
    wait "$early" || true
    check "1..$upper: a reader begun before the close at 250 MB/s read whole" test "$(cat "$work/early")" = "$sum"
  fi
  if [[ $desktop == x11-manager && $length -le 4000000 ]]; then
    until_ok 120 eval '! running' || true
    echo "1..$upper: the serving process ended $(seconds_to_end "$closed_at") s after the close (once the manager had it)"
    check "1..$upper: the manager has it, and the serving process ended" eval '! running'
  else
    check "1..$upper: a process of it serves on" running
    late=
    if [[ $upper == 30000000 ]]; then
      # A reader begun after the close, at 32 MB/s (3 s for the 96 MB):
      # another program copies while it reads, which must not cut it.
      rm -f "$work/late.began"
      read_clipboard 2>/dev/null | paced_read 32e6 2>"$work/late.began" | sha256sum | cut -d' ' -f1 >"$work/late" &
      late=$!
      late_began() { [[ -s $work/late.began ]]; }
      until_ok 60 late_began || echo "the late reader's read did not begin" >&2
    fi
    copy_other
    start=$EPOCHREALTIME
    if [[ -n $late ]]; then
      wait "$late" || true
      check "1..$upper: a reader begun after the close read whole while another program copied" \
        test "$(cat "$work/late")" = "$sum"
    fi
    # Milliseconds once nothing reads: a process that serves on past the
    # copy fails in seconds.
    until_ok 10 eval '! running' || true
    echo "1..$upper: the serving process ended $(seconds_to_end "$start") s after another program copied"
    check "1..$upper: another program copies, and the serving process ends" eval '! running'
  fi
done

# Only a selection, nothing copied: the close ends the program whole, at
# once. (What start_program copied is replaced by another program's copy.)
start_program
xdotool type --delay 30 1; xdotool key ctrl+a
# On Wayland: the selection set, or where there is no primary selection the
# keys taken.
selected() {
  if [[ $platform == xcb ]]; then
    [[ $(timeout 10 xclip -o -selection primary 2>/dev/null) == 1 ]]
  else
    grep -q -- '-> zwp_primary_selection_device_v1@[0-9]*\.set_selection' "$log" ||
      [[ $(grep -c 'wl_keyboard@[0-9]*\.key(' "$log") -ge 6 ]]
  fi
}
until_ok 30 selected || true
close_program
check "only a selection: the program ends with exit code 0 (it was $status)" ended_well
check "only a selection: nothing of it stays" eval '! running'

# The display goes (the compositor, or on X11 the X server, ends): the
# serving process ends with it.
start_program
xdotool type --delay 30 1; xdotool key --delay 30 ctrl+a ctrl+c
copied_one() { [[ $(read_clipboard 2>/dev/null) == 1 ]]; }
until_ok 30 copied_one || true
close_program
if [[ $desktop == x11-manager ]]; then
  # A short text is the manager's once it has read it: nothing serves on.
  check "copied, closed: handed to the manager, the program ends" until_ok 30 eval '! running'
else
  check "copied, closed: a process of it serves on" running
  if [[ $platform == xcb ]]; then kill "$x11_session_server"; else kill "$desktop_pid"; fi
  check "the display goes, and the serving process ends" until_ok 30 eval '! running'
fi

[[ $failures -eq 0 ]] || { echo "--- program"; grep -v '^\[ *[0-9.]*\] ' "$log" | tail -n 40; [[ -z $desktop_log ]] || { echo "--- compositor"; tail -n 20 "$desktop_log"; }; }
echo "$failures failed"
[[ $failures -eq 0 ]]

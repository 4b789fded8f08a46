#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# clipboard-copy.sh [--timeout S] BUILD_DIR [B]
#
# Times copying the whole answer out of the window to another program, as a
# person would do it: on a virtual X display of its own (Xvfb with openbox)
# it starts BUILD_DIR/app/multiples, types 1 and B (default 536870911, the
# whole range: 1,931,489,636 bytes) into the bounds with xdotool, clicks
# Найти, waits until the answer shows in the result field, clicks into the
# field, presses Ctrl+A and Ctrl+C, waits until the program owns the
# clipboard, and then times `xclip -o -selection clipboard | wc -c`: until
# another program has read every byte. Prints the seconds and the byte count
# next to the answer's length, then closes the window with Alt+F4. Then the
# same on Wayland: weston (its X11 backend, on the same Xvfb) with the program
# on Qt's wayland platform, read by `wl-paste`. Each read is timed beside the
# same bytes offered by `xclip -i` and by `wl-copy`, and the program's
# resident memory is given before the copy and at its highest while the
# other program reads, and on Wayland the longest wait for an answer of the
# window over AT-SPI during each read (the GUI gap, bench/gui-gap.py).
#
#   BUILD_DIR     a build tree with app/multiples (e.g. build/release)
#   B             upper bound, 3 to 536870911; 1000000 makes a quick run
#   --timeout S   longest wait for each step: the answer, the copy, the read,
#                 the end of the program (default 300)
#   --memory-limit MIB
#                 stop when multiples holds more than this (default 80 % of
#                 MemAvailable at the start): a field that blows up should end
#                 this run, not bring in the kernel's out-of-memory killer
#
# Exits 0 when every step finished and the bytes read are the answer's
# length, 1 when a step failed or timed out, 2 on wrong usage.

set -euo pipefail

usage() {
    sed -n '2,27s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2
    exit 2
}

timeout_s=300
limit_mib=
build=
upper=536870911
positional=()
while [[ $# -gt 0 ]]; do
    case $1 in
        --timeout)
            [[ $# -ge 2 && $2 =~ ^[1-9][0-9]*$ ]] || usage
            timeout_s=$2
            shift 2
            ;;
        --memory-limit)
            [[ $# -ge 2 && $2 =~ ^[1-9][0-9]*$ ]] || usage
            limit_mib=$2
            shift 2
            ;;
        -h | --help) usage ;;
        -*) usage ;;
        *)
            positional+=("$1")
            shift
            ;;
    esac
done
[[ ${#positional[@]} -ge 1 && ${#positional[@]} -le 2 ]] || usage
build=${positional[0]}
if [[ ${#positional[@]} -eq 2 ]]; then
    upper=${positional[1]}
    [[ $upper =~ ^[1-9][0-9]{0,8}$ && $upper -ge 3 && $upper -le 536870911 ]] || {
        echo "clipboard-copy.sh: B must be a whole number from 3 to 536870911" >&2
        exit 2
    }
fi

program=$build/app/multiples
[[ -x $program ]] || { echo "clipboard-copy.sh: no $program: build it first" >&2; exit 1; }
for tool in xdotool xclip xsel import timeout wc weston wl-copy wl-paste; do
    command -v "$tool" >/dev/null || { echo "clipboard-copy.sh: $tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done

fail() {
    echo "clipboard-copy.sh: $*" >&2
    exit 1
}

if [[ -z $limit_mib ]]; then
    available_kib=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
    limit_mib=$((available_kib * 4 / 5 / 1024))
fi

# Resident size of a process in MiB, 0 when it has gone.
rss_mib() { awk '/^VmRSS:/ { print int($2 / 1024) }' "/proc/$1/status" 2>/dev/null || echo 0; }
# Fails when multiples has ended or holds more than the limit.
check_app() {
    kill -0 "$app" 2>/dev/null || fail "multiples ended while $1"
    local rss
    rss=$(rss_mib "$window_pid")
    [[ ${rss:-0} -le $limit_mib ]] || fail "multiples held ${rss} MiB while $1, more than the limit of ${limit_mib} MiB"
}

now_ns() { date +%s%N; }
seconds_since() { # start_ns -> seconds with three decimals
    local ns=$(($(now_ns) - $1))
    printf '%d.%03d' $((ns / 1000000000)) $((ns / 1000000 % 1000))
}

# The answer's length in bytes for 1..B: each multiple of three takes its
# digits and "; ".
expected=0
low=1 digits=1
while [[ $low -le $upper ]]; do
    high=$((low * 10 - 1))
    to=$((high < upper ? high : upper))
    expected=$((expected + (to / 3 - (low - 1) / 3) * (digits + 2)))
    low=$((low * 10)) digits=$((digits + 1))
done

lib=$(cd "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib" && pwd)
# shellcheck source=../scripts/lib/x11-session.sh
source "$lib/x11-session.sh"
# shellcheck source=../scripts/lib/form1-geometry.sh
source "$lib/form1-geometry.sh"
# shellcheck source=../scripts/lib/weston-session.sh
source "$lib/weston-session.sh"

app=
counts=
# Runs at exit before the session ends the processes it tracks and its X
# server: says so when multiples is still there.
# shellcheck disable=SC2317  # run by the session's exit trap
cleanup() {
    [[ -z $counts ]] || rm -f "$counts" "$counts.bytes" "$counts.gap" "$counts.stop"
    if [[ -n $app ]] && kill -0 "$app" 2>/dev/null; then
        echo "clipboard-copy.sh: stopping multiples (pid $app)" >&2
        kill "$app" 2>/dev/null || true
    fi
}
x11_session_start --screen 480x360x24 --dpi 96
x11_session_at_exit cleanup

echo "multiples:  $program"
echo "display:    $DISPLAY (Xvfb 480x360, 96 DPI, openbox)"
echo "range:      1 .. $upper, answer $expected bytes"
echo "limits:     ${timeout_s} s a step, ${limit_mib} MiB resident for multiples"

QT_QPA_PLATFORM=xcb "$program" &
app=$!
x11_session_track "$app"
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1) || true
[[ -n $window ]] || fail "the window Form1 did not appear within 30 s"
# The process that shows the window: the launcher's child.
window_pid=$(pgrep -P "$app" | head -n 1)
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
sleep 0.3

click_at() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.2; }

# The darkest pixel of the result field's text area (0 black .. 1 white):
# its text shows as dark pixels on the white field.
edit3_text_area=${FORM1_EDIT3_TEXT_WIDTH}x${FORM1_EDIT3_TEXT_HEIGHT}+${FORM1_EDIT3_TEXT_LEFT}+${FORM1_EDIT3_TEXT_TOP}
edit3_darkest() {
    import -window "$window" -crop "$edit3_text_area" +repage -colorspace Gray -format '%[fx:minima]' info: 2>/dev/null || echo 1
}
blank=$(edit3_darkest)

click_at "$FORM1_EDIT1_X" "$FORM1_EDIT1_Y"
xdotool type --delay 30 "1"
click_at "$FORM1_EDIT2_X" "$FORM1_EDIT2_Y"
xdotool type --delay 30 "$upper"
sleep 0.2
start=$(now_ns)
click_at "$FORM1_BUTTON1_X" "$FORM1_BUTTON1_Y"   # "Найти"

# The answer shows: dark pixels in the field, polled every 0.1 s.
deadline=$((SECONDS + timeout_s))
while :; do
    darkest=$(edit3_darkest)
    if awk -v d="$darkest" -v b="$blank" 'BEGIN { exit !(d < 0.5 && d < b) }'; then break; fi
    check_app searching
    [[ $SECONDS -lt $deadline ]] || fail "no answer shown in the result field after ${timeout_s} s"
    sleep 0.1
done
shown=$(seconds_since "$start")
echo "answer shown in the field ${shown} s after the click (polled every 0.1 s)"

# Someone else owns the clipboard first, so that its change to the program
# shows that Ctrl+C has been handled. xclip -quiet stays in the foreground
# and ends when it loses the selection.
printf 'clipboard-copy.sh' | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
marker=$!
x11_session_track "$marker"
for _ in $(seq 50); do
    [[ $(timeout 5 xclip -o -selection clipboard 2>/dev/null || true) == clipboard-copy.sh ]] && break
    sleep 0.1
done

xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
click_at "$FORM1_EDIT3_X" "$FORM1_EDIT3_Y"
start=$(now_ns)
xdotool key ctrl+a ctrl+c
deadline=$((SECONDS + timeout_s))
while kill -0 "$marker" 2>/dev/null; do
    check_app copying
    [[ $SECONDS -lt $deadline ]] || fail "multiples did not take the clipboard within ${timeout_s} s of Ctrl+A, Ctrl+C"
    sleep 0.05
done
owned=$(seconds_since "$start")
echo "clipboard taken by multiples ${owned} s after Ctrl+A, Ctrl+C"

# The figure: until another program has read the whole selection. The
# pipeline runs in the background so that the program's memory is watched
# meanwhile; its byte count and xclip's status come back through a file.
counts=$(mktemp)
start=$(now_ns)
( set +e; timeout "$timeout_s" xclip -o -selection clipboard | wc -c >"$counts.bytes"
  echo "${PIPESTATUS[0]} $(now_ns)" >"$counts" ) &
reader=$!
x11_session_track "$reader"
# On a failure here the X server's end (at exit) ends xclip as well.
before_mib=$(rss_mib "$window_pid")
peak_mib=$before_mib
while kill -0 "$reader" 2>/dev/null; do
    check_app "the clipboard was read"
    rss=$(rss_mib "$window_pid")
    [[ $rss -le $peak_mib ]] || peak_mib=$rss
    sleep 0.05
done
wait "$reader" || true
read -r xclip_status end <"$counts" || { xclip_status=1; end=$(now_ns); }
ns=$((end - start))
read_s=$(printf '%d.%03d' $((ns / 1000000000)) $((ns / 1000000 % 1000)))
bytes=$(tr -d ' ' <"$counts.bytes" 2>/dev/null || echo 0)
if [[ $xclip_status -eq 124 ]]; then
    fail "xclip -o did not finish within ${timeout_s} s"
elif [[ $xclip_status -ne 0 ]]; then
    fail "xclip -o failed with status ${xclip_status} after ${read_s} s (read ${bytes} bytes)"
fi
echo "xclip -o -selection clipboard | wc -c: ${read_s} s, ${bytes} bytes (answer ${expected} bytes)"
echo "multiples resident: ${before_mib} MiB before the read, ${peak_mib} MiB at most during it"
result=0
if [[ $bytes -ne $expected ]]; then
    echo "clipboard-copy.sh: the clipboard held ${bytes} bytes, not the answer's ${expected}" >&2
    result=1
fi

# Side by side in the same session: the same read with xclip writing into
# /dev/null (the reading alone, without the pipe to wc).
timed_read() {
    local s
    s=$(now_ns)
    timeout "$timeout_s" bash -c "$1" >/dev/null 2>&1 || true
    local ns=$(( $(now_ns) - s ))
    printf '%d.%03d' $((ns / 1000000000)) $((ns / 1000000 % 1000))
}
echo "xclip -o -selection clipboard > /dev/null: $(timed_read 'xclip -o -selection clipboard > /dev/null') s"
echo "xsel -b -o > /dev/null: $(timed_read 'xsel -b -o > /dev/null') s, $(timeout "$timeout_s" xsel -b -o | wc -c) bytes"
echo "multiples resident after the reads: $(rss_mib "$window_pid") MiB"

# Close the window as a person would; the program ends with exit code 0.
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
xdotool key alt+F4
deadline=$((SECONDS + timeout_s))
while kill -0 "$app" 2>/dev/null; do
    [[ $SECONDS -lt $deadline ]] || fail "multiples did not end within ${timeout_s} s of Alt+F4"
    sleep 0.1
done
status=0
wait "$app" || status=$?
app=
echo "multiples ended with exit code $status"
[[ $status -eq 0 ]] || result=1

# The yardstick: the same bytes offered by xclip itself, read the same two ways.
answer=$(mktemp)
x11_session_at_exit 'rm -f "$answer"'
"$build/cli/multiples-cli" 1 "$upper" | head -c "$expected" >"$answer"
xclip -quiet -selection clipboard -i "$answer" >/dev/null 2>&1 &
owner=$!
x11_session_track "$owner"
for _ in $(seq 100); do
    [[ $(timeout 30 xclip -o -selection clipboard 2>/dev/null | head -c 3) == "3; " ]] && break
    sleep 0.1
done
echo "the same bytes from xclip -i: | wc -c $(timed_read 'xclip -o -selection clipboard | wc -c') s," \
     "> /dev/null $(timed_read 'xclip -o -selection clipboard > /dev/null') s," \
     "xsel -b -o > /dev/null $(timed_read 'xsel -b -o > /dev/null') s"
kill "$owner" 2>/dev/null || true

# ---- Wayland ----------------------------------------------------------------

# weston on the same Xvfb, with a runtime folder of its own.
weston_session_start --size 400x300 --socket wayland-bench

# A session bus of the run's own, for the window's accessibility: the gap
# probe asks the window over AT-SPI during each read.
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
# It forks away from this shell: ended by its number at exit.
bus_pid=${bus##*$'\n'}
x11_session_at_exit "kill $bus_pid 2>/dev/null || true"
QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$program" &
app=$!
x11_session_track "$app"
sleep 4  # nothing outside the compositor tells when the window is up
window_pid=$(pgrep -P "$app" | head -n 1)
# The first bound has the focus; then the second, the button, and the result
# field, whose whole text Tab selects. The keys wait behind the search.
start=$(now_ns)
xdotool type --delay 30 "1"
xdotool key Tab
xdotool type --delay 30 "$upper"
xdotool key --delay 50 Tab space Tab ctrl+c
# The program's offer is UTF-8 under every text name but STRING, which
# wl-copy's has.
pipes() { find "/proc/$window_pid/fd" -lname 'pipe:*' 2>/dev/null | wc -l; }
idle_pipes=$(pipes)
deadline=$((SECONDS + timeout_s))
while wl-paste --list-types 2>/dev/null | grep -qx STRING; do
    check_app "searching and copying on Wayland"
    [[ $SECONDS -lt $deadline ]] || fail "multiples did not take Wayland's clipboard within ${timeout_s} s"
    sleep 0.1
done
echo "Wayland: answer found and copied $(seconds_since "$start") s after the keys (keys included)"
# weston reads every new selection in full itself: the reads below start
# when its read (a pipe of the program's) has ended.
start=$(now_ns)
while [[ $(pipes) -gt $idle_pipes ]]; do
    check_app "weston read the selection"
    sleep 0.05
done
echo "Wayland: weston's own read of the selection ended $(seconds_since "$start") s after the copy was seen"

wayland_read() {  # wayland_read COMMAND LABEL: timed, with the program's memory watched
    local before peak rss begin
    before=$(rss_mib "$window_pid") peak=$before
    rm -f "$counts.stop"
    /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/gui-gap.py" "$window_pid" "$counts.stop" >"$counts.gap" 2>/dev/null &
    local probe=$!
    sleep 1  # the probe finds the window before the read begins
    begin=$(now_ns)
    ( set +e; timeout "$timeout_s" bash -c "$1" >"$counts.bytes" 2>/dev/null; echo "$? $(now_ns)" >"$counts" ) &
    local pid=$!
    while kill -0 "$pid" 2>/dev/null; do
        check_app "$2"
        rss=$(rss_mib "$window_pid")
        [[ $rss -le $peak ]] || peak=$rss
        sleep 0.05
    done
    wait "$pid" || true
    touch "$counts.stop"
    wait "$probe" || true
    local status end
    read -r status end <"$counts"
    local ns=$((end - begin))
    printf '%s: %d.%03d s, status %s%s; multiples resident %s MiB before, %s MiB at most during it, %s MiB after; GUI gap: %s\n' \
        "$2" $((ns / 1000000000)) $((ns / 1000000 % 1000)) "$status" \
        "$( [[ -s $counts.bytes ]] && echo ", $(tr -d ' ' <"$counts.bytes") bytes")" "$before" "$peak" "$(rss_mib "$window_pid")" \
        "$(cat "$counts.gap")"
}
counts=$(mktemp)
wayland_read 'wl-paste --no-newline | wc -c' "wl-paste | wc -c"
wayland_read 'wl-paste --no-newline > /dev/null' "wl-paste > /dev/null"
wayland_read 'wl-paste --no-newline > /dev/null' "wl-paste > /dev/null, again"
wayland_read 'wl-paste --no-newline -t text/plain > /dev/null' "wl-paste -t text/plain > /dev/null"
wayland_read 'wl-paste --no-newline | sleep 10' "wl-paste | sleep 10 (stalled)"
bytes=$(wl-paste --no-newline | wc -c)
[[ $bytes -eq $expected ]] || { echo "clipboard-copy.sh: wl-paste read ${bytes} bytes, not ${expected}" >&2; result=1; }
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
app=

wl-copy --foreground <"$answer" >/dev/null 2>&1 &
copier=$!
x11_session_track "$copier"
# wl-copy's offer too is read by weston first: the figures start once its
# own pipe to weston is gone.
sleep 1
for _ in $(seq 600); do
    [[ $(find "/proc/$copier/fd" -lname 'pipe:*' 2>/dev/null | wc -l) -eq 0 ]] && break
    sleep 0.1
done
echo "the same bytes from wl-copy: | wc -c $(timed_read 'wl-paste --no-newline | wc -c') s," \
     "> /dev/null $(timed_read 'wl-paste --no-newline > /dev/null') s," \
     "again $(timed_read 'wl-paste --no-newline > /dev/null') s"
kill "$copier" 2>/dev/null || true
exit $result

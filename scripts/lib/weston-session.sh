# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# shellcheck shell=bash

# A private Wayland session beside the X one of x11-session.sh: weston with
# its X11 backend on the session's Xvfb, where xdotool's keys and clicks
# reach it as a person's would (weston's headless backend has no seat, and
# without a seat no client has a clipboard). Source it after x11-session.sh,
# then, once x11_session_start has run:
#
#   weston_session_start [--size WxH] [--socket NAME]
#       starts weston (output 400x300 unless told, socket wayland-session)
#       in a runtime folder of its own, ended and removed at exit; waits
#       until its clipboard works (a text of wl-copy reads back with
#       wl-paste) and its output window is on the X display, which it
#       activates. Exports XDG_RUNTIME_DIR and WAYLAND_DISPLAY; the output
#       window's id is in $weston_output, weston's log in $weston_log. When
#       either does not come up within X11_SESSION_TIMEOUT seconds (default
#       30) it shows the log and ends the script with exit status 1.

weston_output=
weston_log=

weston_session_start() {
    local size=400x300 socket=wayland-session
    while [[ $# -gt 0 ]]; do
        case $1 in
            --size) size=$2; shift 2 ;;
            --socket) socket=$2; shift 2 ;;
            *) x11_session_fail "weston_session_start: unknown argument $1" ;;
        esac
    done
    [[ -n ${DISPLAY:-} ]] || x11_session_fail "weston_session_start: no X session: run x11_session_start first"
    local tool
    for tool in weston wl-copy wl-paste xwininfo; do
        command -v "$tool" >/dev/null || x11_session_fail "$tool is missing: run scripts/install-deps.sh"
    done
    local runtime
    runtime=$(mktemp -d "${TMPDIR:-/tmp}/weston-session.XXXXXX")
    chmod 700 "$runtime"
    x11_session_at_exit "rm -rf '$runtime'"
    export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket
    printf '[core]\nidle-time=0\n[shell]\npanel-position=none\n' >"$runtime/weston.ini"
    weston_log=$runtime/weston.log
    weston --backend=x11-backend.so --use-pixman --width="${size%x*}" --height="${size#*x}" \
        --socket="$socket" --config="$runtime/weston.ini" </dev/null >"$weston_log" 2>&1 &
    local weston=$!
    x11_session_track "$weston"

    local deadline=$((SECONDS + ${X11_SESSION_TIMEOUT:-30}))
    until [[ -S $runtime/$socket ]] && [[ $(wl-paste --no-newline 2>/dev/null) == weston-session ]]; do
        x11_session_running "$weston" || weston_session_fail "weston ended"
        [[ $SECONDS -lt $deadline ]] || weston_session_fail "weston's clipboard did not work"
        [[ ! -S $runtime/$socket ]] || printf 'weston-session' | wl-copy 2>/dev/null || true
        sleep 0.1
    done
    until weston_output=$(xwininfo -root -tree | awk '/"Weston Compositor/ && !found { print $1; found = 1 }') &&
        [[ -n $weston_output ]]; do
        [[ $SECONDS -lt $deadline ]] || weston_session_fail "weston's output window did not appear"
        sleep 0.1
    done
    xdotool windowactivate --sync "$weston_output" >/dev/null 2>&1 || true
}

weston_session_fail() {
    echo "--- weston" >&2
    tail -n 20 "$weston_log" >&2
    x11_session_fail "$1"
}

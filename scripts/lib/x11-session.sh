# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# shellcheck shell=bash

# A private X session for scripts that drive the window program: an Xvfb
# server on a display nobody else uses, with openbox managing the windows.
# Source it from a bash script (one that runs with set -euo pipefail), then:
#
#   x11_session_start [--screen WxHxDEPTH] [--dpi N] [--bare]
#       starts Xvfb (default screen 1024x768x24, the server's own DPI unless
#       --dpi is given) and openbox (none with --bare), waits until both are
#       ready and exports DISPLAY. When either does not come up within X11_SESSION_TIMEOUT
#       seconds (default 30) it shows their output and ends the script with
#       exit status 1.
#   x11_session_track PID...
#       children of the script (started with &: the program under test,
#       xclip, ...) to end at exit, before the window manager and the server.
#       Only processes whose parent is still this shell are ended, so a number
#       that has ended and been given to another process is left alone.
#   x11_session_at_exit COMMAND
#       a command, run through eval at exit before the processes are ended
#       (e.g. the name of the caller's own cleanup function). Commands run in
#       the reverse order of registration.
#   x11_session_stop
#       does all of that now; it also runs at exit, and twice is harmless.
#
# The helper owns the EXIT trap (and turns INT, TERM and HUP into an exit so
# that the trap runs): a caller registers its cleanup with x11_session_at_exit
# instead of setting a trap of its own, and x11_session_start refuses to
# replace one that is already set.
#
# The server picks its display itself (-displayfd): it takes the first number
# whose lock file it can create, which is atomic, so sessions started at the
# same time on one machine (ctest -j, two build trees) never collide. The
# number it writes back also says that it accepts connections, so nothing has
# to be guessed or slept for.

x11_session_server=
x11_session_wm=
x11_session_dir=
x11_session_pids=()
x11_session_commands=()

# Ends the script: a session that did not come up leaves nothing to test.
x11_session_fail() {
    echo "x11-session: $*" >&2
    local log
    [[ -n $x11_session_dir ]] || exit 1
    for log in "$x11_session_dir"/*.log; do
        [[ -s $log ]] || continue
        echo "--- $(basename "$log")" >&2
        tail -n 20 "$log" >&2
    done
    exit 1
}

x11_session_start() {
    local screen=1024x768x24 dpi='' bare=false
    while [[ $# -gt 0 ]]; do
        case $1 in
            --screen) screen=$2; shift 2 ;;
            --dpi) dpi=$2; shift 2 ;;
            --bare) bare=true; shift ;;
            *) x11_session_fail "x11_session_start: unknown argument $1" ;;
        esac
    done
    [[ -z $x11_session_server ]] || x11_session_fail "x11_session_start: a session is running already"
    [[ -z $(trap -p EXIT) ]] ||
        x11_session_fail "x11_session_start: an EXIT trap is set already; register it with x11_session_at_exit"
    local tool
    for tool in Xvfb xdpyinfo xprop $($bare || echo openbox); do
        command -v "$tool" >/dev/null || x11_session_fail "$tool is missing: run scripts/install-deps.sh"
    done

    x11_session_dir=$(mktemp -d "${TMPDIR:-/tmp}/x11-session.XXXXXX")
    trap x11_session_stop EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM

    # Seldom, with many sessions starting at once, the display a server
    # reported is gone again before the window manager opens it: that
    # session starts again on a new server, twice at most.
    local attempt
    for attempt in 1 2 3; do
        x11_session_start_server "$screen" "$dpi"
        ! $bare || return 0
        x11_session_start_wm && return 0
        echo "x11-session: openbox ended on $DISPLAY (attempt $attempt); a new server" >&2
        kill "$x11_session_server" 2>/dev/null || true
        wait "$x11_session_server" "$x11_session_wm" 2>/dev/null || true
    done
    x11_session_fail "openbox ended on $DISPLAY"
}

# Xvfb writes its display number into a FIFO once it accepts connections.
x11_session_start_server() {
    local screen=$1 dpi=$2 fifo=$x11_session_dir/displayfd number=
    # -noreset: an X server resets when its last client leaves, and a client
    # that connects during the reset is refused. A bare session (no window
    # manager holding a connection) saw that: its program, started right
    # after a short-lived client, could not open the display.
    local args=(-screen 0 "$screen" -nolisten tcp -noreset -displayfd 3)
    [[ -z $dpi ]] || args+=(-dpi "$dpi")
    rm -f "$fifo"
    mkfifo "$fifo"
    Xvfb "${args[@]}" 3>"$fifo" </dev/null >"$x11_session_dir/xvfb.log" 2>&1 &
    x11_session_server=$!
    # Opening blocks until Xvfb's side is open; an Xvfb that dies before it
    # writes closes it, and the read ends empty.
    read -r -t "${X11_SESSION_TIMEOUT:-30}" number <"$fifo" || true
    rm -f "$fifo"
    [[ $number =~ ^[0-9]+$ ]] || x11_session_fail "Xvfb did not start (screen $screen${dpi:+, $dpi DPI})"
    export DISPLAY=:$number
    xdpyinfo >/dev/null 2>&1 || x11_session_fail "Xvfb said $DISPLAY but does not answer there"
}

# A window manager is ready once it has announced itself on the root window
# (_NET_SUPPORTING_WM_CHECK): it holds the screen's redirection by then, so
# every window mapped afterwards gets its frame.
# Fails (status 1) when openbox ends before that.
x11_session_start_wm() {
    openbox </dev/null >"$x11_session_dir/openbox.log" 2>&1 &
    x11_session_wm=$!
    local deadline=$((SECONDS + ${X11_SESSION_TIMEOUT:-30}))
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        x11_session_running "$x11_session_wm" || return 1
        [[ $SECONDS -lt $deadline ]] || x11_session_fail "openbox did not take $DISPLAY"
        sleep 0.05
    done
}

x11_session_track() { x11_session_pids+=("$@"); }

x11_session_at_exit() { x11_session_commands+=("$1"); }

# Whether a child of this shell runs: kill -0 also succeeds for one that has
# ended and waits to be reaped, and for anyone's process, so the state and the
# parent come from /proc (the fields after the command's name in parentheses).
x11_session_running() {
    local stat state ppid
    { read -r stat </proc/"$1"/stat; } 2>/dev/null || return 1
    read -r state ppid _ <<<"${stat##*) }"
    [[ $state != Z && $ppid == "$BASHPID" ]]
}

# TERM, then KILL for a child that is still there after 5 s, and reaped.
x11_session_end() {
    local pid=$1 _
    x11_session_running "$pid" || { wait "$pid" 2>/dev/null || true; return 0; }
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do
        x11_session_running "$pid" || break
        sleep 0.05
    done
    ! x11_session_running "$pid" || kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# Runs from the EXIT trap: nothing in it may end it early under set -e.
x11_session_stop() {
    local i
    for ((i = ${#x11_session_commands[@]} - 1; i >= 0; i--)); do
        eval "${x11_session_commands[i]}" || true
    done
    x11_session_commands=()
    for ((i = ${#x11_session_pids[@]} - 1; i >= 0; i--)); do
        x11_session_end "${x11_session_pids[i]}"
    done
    x11_session_pids=()
    [[ -z $x11_session_wm ]] || x11_session_end "$x11_session_wm"
    [[ -z $x11_session_server ]] || x11_session_end "$x11_session_server"
    x11_session_wm='' x11_session_server=''
    [[ -z $x11_session_dir ]] || rm -rf "$x11_session_dir"
    x11_session_dir=
}

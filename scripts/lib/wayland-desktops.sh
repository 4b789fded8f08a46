# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# shellcheck shell=bash

# The Wayland desktops people run, each nested with its X11 backend on the
# session's Xvfb, where xdotool's keys and clicks reach it as a person's
# would. Source it after x11-session.sh; once x11_session_start has run
# (mutter and KWin in a D-Bus session of the script's own, dbus-run-session):
#
#   desktop_session_start DESKTOP FOLDER
#                                 one of these by name: weston (through
#                                 weston-session.sh, sourced too), sway,
#                                 mutter or kwin
#   sway_session_start FOLDER     sway (as nobody when run as root: it refuses root)
#   mutter_session_start FOLDER   mutter --nested --wayland --no-x11
#   kwin_session_start FOLDER     kwin_wayland --x11-display, run from a copy
#                                 of the binary without its file capability
#                                 (cap_sys_resource), which a sandbox without
#                                 it refuses to execute
#
# Each runs the compositor with FOLDER (created, mode 700) as its runtime
# folder and HOME, ended at exit; waits until its socket is there, its
# clipboard works (a text of wl-copy reads back with wl-paste, every read
# under `timeout`: with nothing on KWin's clipboard wl-paste blocks) and its
# output window is on the X display, which it activates. Exports
# WAYLAND_DISPLAY (a full path: the program and the clipboard tools reach the
# socket by it) and XDG_RUNTIME_DIR, a folder of the clients' own beside
# FOLDER (FOLDER is nobody's under sway as root); the output window's id is in
# $desktop_output, the compositor's process in $desktop_pid and its log in
# $desktop_log. When it does not come up within X11_SESSION_TIMEOUT seconds
# (default 30) it shows the log and ends the script with exit status 1.

desktop_output=
desktop_pid=
desktop_log=

desktop_session_start() {
    case $1 in
        weston)
            weston_session_start --size 800x600 --socket wayland-desktop
            # shellcheck disable=SC2154  # weston-session.sh's
            desktop_output=$weston_output desktop_log=$weston_log
            desktop_pid=$(pgrep -P "$$" -x weston) ;;
        sway | mutter | kwin) "$1_session_start" "$2" ;;
        *) x11_session_fail "desktop_session_start: unknown desktop $1" ;;
    esac
}

sway_session_start() {
    local folder=$1
    desktop_prepare "$folder" sway
    cat >"$folder/config" <<'CONFIG'
output * resolution 480x360 bg #808080 solid_color
default_border none
xwayland disable
CONFIG
    local as_user=()
    if [[ $(id -u) -eq 0 ]]; then
        # nobody reaches its folder through the ones above it
        local up=$folder
        while up=$(dirname "$up") && [[ $up != / ]]; do chmod o+x "$up"; done
        chown nobody:nogroup "$folder"
        chmod 644 "$folder/config"
        as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    fi
    env HOME="$folder" XDG_RUNTIME_DIR="$folder" WLR_BACKENDS=x11 WLR_RENDERER=pixman WLR_X11_OUTPUTS=1 \
        "${as_user[@]}" sway -c "$folder/config" </dev/null >"$desktop_log" 2>&1 &
    desktop_pid=$!
    desktop_wait "$folder" 'wayland-*' wlroots
}

mutter_session_start() {
    local folder=$1
    desktop_prepare "$folder" mutter
    env HOME="$folder" XDG_RUNTIME_DIR="$folder" \
        mutter --nested --wayland --no-x11 --wayland-display=wayland-desktop </dev/null >"$desktop_log" 2>&1 &
    desktop_pid=$!
    desktop_wait "$folder" wayland-desktop '"mutter"'
}

kwin_session_start() {
    local folder=$1
    desktop_prepare "$folder" kwin_wayland
    # A copy carries no file capability (cp keeps no extended attributes).
    cp "$(command -v kwin_wayland)" "$folder/kwin_wayland"
    env HOME="$folder" XDG_RUNTIME_DIR="$folder" \
        "$folder/kwin_wayland" --x11-display "$DISPLAY" --socket wayland-desktop --width 800 --height 600 \
        </dev/null >"$desktop_log" 2>&1 &
    desktop_pid=$!
    desktop_wait "$folder" wayland-desktop 'KDE Wayland Compositor'
}

# desktop_prepare FOLDER PROGRAM
desktop_prepare() {
    [[ -n ${DISPLAY:-} ]] || x11_session_fail "$2: no X session: run x11_session_start first"
    local tool
    for tool in "$2" wl-copy wl-paste xwininfo; do
        command -v "$tool" >/dev/null || x11_session_fail "$tool is missing: run scripts/install-deps.sh"
    done
    mkdir -m 700 "$1"
    desktop_log=$1.log
}

# desktop_wait FOLDER SOCKET_GLOB OUTPUT_TITLE_PATTERN
desktop_wait() {
    local folder=$1 glob=$2 title=$3 socket=
    x11_session_track "$desktop_pid"
    export XDG_RUNTIME_DIR=$folder.runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    local deadline=$((SECONDS + ${X11_SESSION_TIMEOUT:-30}))
    until socket=$(find "$folder" -maxdepth 1 -type s -name "$glob" | head -n 1) && [[ -n $socket ]] &&
        [[ $(WAYLAND_DISPLAY=$socket timeout 5 wl-paste --no-newline 2>/dev/null) == desktop-session ]]; do
        x11_session_running "$desktop_pid" || desktop_fail "the compositor ended"
        [[ $SECONDS -lt $deadline ]] || desktop_fail "the compositor's clipboard did not work"
        [[ -z $socket ]] || printf 'desktop-session' | WAYLAND_DISPLAY=$socket timeout 5 wl-copy 2>/dev/null || true
        sleep 0.2
    done
    export WAYLAND_DISPLAY=$socket
    until desktop_output=$(xwininfo -root -tree | awk -v t="$title" 'index($0, t) && !found { print $1; found = 1 }') &&
        [[ -n $desktop_output ]]; do
        [[ $SECONDS -lt $deadline ]] || desktop_fail "the compositor's output window did not appear"
        sleep 0.1
    done
    xdotool windowactivate --sync "$desktop_output" >/dev/null 2>&1 || true
}

desktop_fail() {
    echo "--- compositor" >&2
    tail -n 20 "$desktop_log" >&2
    x11_session_fail "$1"
}

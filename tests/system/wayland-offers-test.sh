#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# Other programs' offers on a Wayland desktop (weston or sway, nested on a
# private Xvfb): a client of the test's own sets the clipboard with 400
# types of 200 bytes each (a type list twenty reads of the connection long;
# an offer of 1,000 such types overflows the compositor's buffer for the
# program's connection, and the compositor drops it, with or without the
# owner's data device: not an offer's lifetime), then makes offers it never sets; the window lives through both, takes keys
# after each, and pastes the long offer's text whole.
# Usage: wayland-offers-test.sh weston|sway BUILD_DIR OFFER_CLIENT
#   (in a D-Bus session of its own: dbus-run-session -- wayland-offers-test.sh ...)
set -euo pipefail
desktop=$1
build=$(cd "$2" && pwd)
offer_client=$3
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

focus_events() { grep -c 'wl_keyboard@[0-9]*\.enter(' "$log" || true; }
focused_again() { [[ $(focus_events) -gt $1 ]]; }
alive() { kill -0 "$shown" && ! grep -q 'unknown object\|error in client communication' "$log"; }
field_reads() { [[ $(timeout 30 wl-paste --no-newline 2>/dev/null) == "$1" ]]; }
# offer MODE ARGS...: the client set up, and the focus back in the window.
offer() {
  local before
  before=$(focus_events)
  "$offer_client" "$@" >"$work/client.out" 2>"$work/client.err" & client=$!
  x11_session_track "$client"
  until_ok 60 grep -q '^set' "$work/client.out" || { cat "$work/client.err" >&2; return 1; }
  xdotool windowactivate --sync "$desktop_output" >/dev/null 2>&1 || true
  until_ok 60 focused_again "$before"
}

wayland_start
check "the client sets a clipboard of 400 types of 200 bytes" offer long 400 200
check "the window lives through the long offer" alive
wayland_type 12
check "and takes keys after it" alive
wayland_keys ctrl+v
wayland_copy ctrl+a ctrl+c
check "a paste brings the long offer's text in whole" until_ok 30 field_reads 1235
x11_session_end "$client"

check "the client makes offers it never sets" offer never 400 200
wayland_keys End
wayland_type 4
check "the window lives beside them and takes keys" alive
wayland_copy ctrl+a ctrl+c
check "its text is what it was given" until_ok 30 field_reads 12354
x11_session_end "$client"
x11_session_end "$app"

[[ $failures -eq 0 ]] || {
  echo "--- program"; grep -v '^\[ *[0-9.]*\] ' "$log" | tail -n 20
  echo "--- client"; cat "$work/client.err"
  echo "--- compositor"; tail -n 20 "$desktop_log"
}
echo "$failures failed"
[[ $failures -eq 0 ]]

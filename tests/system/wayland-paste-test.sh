#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# Pastes on a Wayland desktop (sway; weston too, nested on a private Xvfb)
# from a client of the test's own that never answers and one that trickles
# (see paste_test.py), in a D-Bus session of its own.
# Usage: wayland-paste-test.sh weston|sway BUILD_DIR OFFER_CLIENT
#   (in a D-Bus session of its own: dbus-run-session -- wayland-paste-test.sh ...)
set -euo pipefail
desktop=$1
build=$(cd "$2" && pwd)
offer_client=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
lib=$here/../../scripts/lib
# shellcheck source=../../scripts/lib/x11-session.sh
source "$lib/x11-session.sh"
# shellcheck source=../../scripts/lib/weston-session.sh
source "$lib/weston-session.sh"
# shellcheck source=../../scripts/lib/wayland-desktops.sh
source "$lib/wayland-desktops.sh"
[[ -n ${DBUS_SESSION_BUS_ADDRESS:-} ]] || { echo "run me under dbus-run-session" >&2; exit 1; }

x11_session_start --screen 1024x768x24 --dpi 96
work=$(mktemp -d)
x11_session_at_exit 'rm -rf "$work"'
export HOME=$work/home
mkdir -m 700 "$HOME"
desktop_session_start "$desktop" "$work/desktop"
status=0
/usr/bin/python3 "$here/paste_test.py" "$build/app/multiples" "$offer_client" wayland || status=$?
[[ $status -eq 0 ]] || tail -n 20 "$desktop_log"
exit "$status"

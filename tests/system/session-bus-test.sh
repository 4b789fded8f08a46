#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# The window program started outside a D-Bus session, on a display of its
# own: nothing is started for it (libdbus's autolaunch of a session bus with
# dbus-launch, which would outlive it), and where the desktop publishes its
# accessibility bus on the display (at-spi-bus-launcher's AT_SPI_BUS) the
# program is still found there.
# Usage: session-bus-test.sh BUILD_DIR   (runs its own Xvfb with openbox)
# shellcheck disable=SC2317  # the functions run through check, until_ok and at exit
set -euo pipefail
build=$(cd "$1" && pwd)
lib=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib" && pwd)
# shellcheck source=../../scripts/lib/x11-session.sh
source "$lib/x11-session.sh"
x11_session_start --screen 640x480x24 --dpi 96
# shellcheck source=checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# No session: no bus address, a home and runtime folder of the test's own
# (where an autolaunched bus would leave its files), no bus socket there.
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The D-Bus daemons and launchers started on this display: their numbers.
bus_processes() {
  local process
  for process in /proc/[0-9]*; do
    case $(cat "$process/comm" 2>/dev/null) in
      dbus-daemon | dbus-launch) ;;
      *) continue ;;
    esac
    if tr '\0' '\n' 2>/dev/null <"$process/environ" | grep -qxF "DISPLAY=$DISPLAY"; then
      echo "${process#/proc/}"
    fi
  done
}
# Whatever did start is ended at exit: the test started it, through the
# program.
end_bus_processes() {
  local pid
  for pid in $(bus_processes); do kill "$pid" 2>/dev/null || true; done
  return 0
}
x11_session_at_exit end_bus_processes
no_bus_processes() { [[ -z $(bus_processes) ]]; }
no_autolaunch_files() { [[ -z $(find "$HOME" -path '*/.dbus/session-bus/*' 2>/dev/null) ]]; }

# ---- no session, no accessibility bus: nothing started -------------------
start_multiples "$build"
check "the window opens outside a D-Bus session" test -n "$window"
# Give an autolaunch every chance: the bridge asks for the bus on start and
# on each accessibility query; a search touches the widgets' events.
xdotool key --window "$window" Tab 3 Tab 1 2 Tab >/dev/null 2>&1 || true
check "no bus daemon started while it runs" no_bus_processes
stop_multiples TERM
check "it ends with exit code 0" test "$status" = 0
check "no bus daemon left after it ended" no_bus_processes
check "no autolaunched bus recorded in the home folder" no_autolaunch_files

# ---- the desktop publishes its accessibility bus on the display -----------
# at-spi-bus-launcher, in a session bus of its own that the program does not
# see, starts the accessibility bus and writes its address on the root
# window, as a desktop's session does.
launcher=
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [[ -x $candidate ]] && launcher=$candidate && break
done
if [[ -z $launcher ]]; then
  echo "at-spi-bus-launcher is missing (at-spi2-core): the accessibility half is left out"
  exit $((failures > 0))
fi
dbus-run-session -- "$launcher" --launch-immediately >"$work/launcher.log" 2>&1 &
session=$!
x11_session_track "$session"
published() { xprop -root AT_SPI_BUS 2>/dev/null | grep -q '= "'; }
check "the accessibility bus is published on the display" until_ok 20 published
address=$(xprop -root AT_SPI_BUS | sed -n 's/^AT_SPI_BUS(STRING) = "\(.*\)"$/\1/p')

# The registry's children on that bus: the applications it knows.
registry_children() {
  timeout 10 dbus-send --bus="$address" --print-reply --dest=org.a11y.atspi.Registry \
    /org/a11y/atspi/accessible/root org.freedesktop.DBus.Properties.Get \
    string:org.a11y.atspi.Accessible string:ChildCount 2>/dev/null | sed -n 's/.*int32 //p'
}
before=$(registry_children || true)
before=${before:-0}
start_multiples "$build"
registered() { [[ $(registry_children || true) -gt $before ]]; }
check "the program is on the published accessibility bus" until_ok 20 registered
stop_multiples TERM
check "it ends with exit code 0 there too" test "$status" = 0

exit $((failures > 0))

#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# Copy, quit, paste: with a clipboard manager running (xfsettingsd, Debian's
# xfce4-settings), what the program copied can still be pasted after its
# window closed, or after SIGTERM, SIGINT or SIGHUP ended it, and the program
# still ends at once with exit code 0. A second signal while it ends ends it
# at once, by the signal.
# Usage: clipboard-manager-test.sh BUILD_DIR SELECTION_READER
#   (in a D-Bus session of its own: dbus-run-session -- clipboard-manager-test.sh ...;
#    runs its own Xvfb with openbox)
set -euo pipefail
build=$(cd "$1" && pwd)
reader=$2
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

copy_answer() {  # copy_answer UPPER: the window searches 1..UPPER and copies the answer
  "$build/cli/multiples-cli" 1 "$1" | head -c -1 >"$work/answer"
  start_multiples "$build"
  click "$FORM1_EDIT1_X" "$FORM1_EDIT1_Y"; xdotool type --delay 20 "1"
  xdotool key Tab; xdotool type --delay 20 "$1"
  click "$FORM1_BUTTON1_X" "$FORM1_BUTTON1_Y"
  sleep 1
  click "$FORM1_EDIT3_X" "$FORM1_EDIT3_Y"
  xdotool key --delay 30 ctrl+a ctrl+c; sleep 0.3
}
wait_end() {  # sets status to the program's exit status, or "timeout"
  # A guard against a hang only: the program waits for the manager a few seconds at most.
  status=0
  if timeout 20 tail --pid="$app" -f /dev/null; then
    wait "$app" || status=$?
  else
    status=timeout
  fi
}

for ending in close:10 close:1000000 TERM:1000000 INT:10 HUP:10; do
  way=${ending%%:*} upper=${ending#*:}
  copy_answer "$upper"
  start=$(date +%s.%N)
  if [[ $way == close ]]; then xdotool key alt+F4; else kill -s "$way" "$app"; fi
  wait_end
  echo "1..$upper, $way: the program ended $(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }') s after it"
  check "1..$upper, $way: the program ends with exit code 0" test "$status" = 0
  check "1..$upper, $way: pasted whole after the program ended" \
    cmp -s "$work/answer" <(timeout 20 xclip -o -selection clipboard)
done

# A second SIGTERM while the program hands the clipboard over (the manager is
# held still meanwhile) ends it at once, by the signal.
copy_answer 1000
kill -STOP "$manager"
kill -TERM "$app"
for _ in $(seq 100); do
  [[ -z $(xdotool search --onlyvisible --name '^Form1$' 2>/dev/null) ]] && break
  sleep 0.05
done
kill -TERM "$app"
wait_end
kill -CONT "$manager"
check "a second SIGTERM while ending ends it by the signal" test "$status" = 143
echo "$failures failed"
[[ $failures -eq 0 ]]

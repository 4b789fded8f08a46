#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# wayland-read.sh BUILD_DIR [B] [ROUNDS]
#
# Times reading the answer for 1..B (default 536870911: 1,931,489,636 bytes)
# from the window's Wayland clipboard beside the same bytes offered by
# wl-copy, on sway (nested with its X11 backend on a private Xvfb, the
# window tiled and focused there). Each of ROUNDS rounds (default 3) copies
# from the window (Ctrl+C in its result field) and times
# `wl-paste -n | wc -c` and `wl-paste -n > /dev/null`, then offers
# `multiples-cli 1 B | wl-copy` and times the same reads: interleaved, so
# that both see the same machine. Prints each figure, the byte counts, and
# the ratios of each round. Figures only: nothing is asserted.
#
# sway refuses to run as root: as root, it runs as nobody in a runtime
# folder of its own, and the programs reach its socket by its path.

set -euo pipefail
[[ $# -ge 1 ]] || { sed -n '7,21s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2; exit 2; }
build=$(cd "$1" && pwd)
upper=${2:-536870911}
rounds=${3:-3}
lib=$(cd "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib" && pwd)
# shellcheck source=../scripts/lib/x11-session.sh
source "$lib/x11-session.sh"
# shellcheck source=../scripts/lib/form1-geometry.sh
source "$lib/form1-geometry.sh"
for tool in sway wl-copy wl-paste xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "wayland-read.sh: $tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done

x11_session_start --screen 640x480x24 --dpi 96
work=$(mktemp -d)
x11_session_at_exit 'rm -rf "$work"'
swaydir=$work/sway
mkdir -m 700 "$swaydir"
printf 'output * resolution 480x360 bg #808080 solid_color\ndefault_border none\nxwayland disable\n' >"$swaydir/config"
as_user=()
if [[ $(id -u) -eq 0 ]]; then
  chmod 711 "$work"
  chown nobody:nogroup "$swaydir"
  chmod 644 "$swaydir/config"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
env HOME="$swaydir" XDG_RUNTIME_DIR="$swaydir" WLR_BACKENDS=x11 WLR_RENDERER=pixman WLR_X11_OUTPUTS=1 \
  "${as_user[@]}" sway -c "$swaydir/config" >"$work/sway.log" 2>&1 & sway=$!
x11_session_track "$sway"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket=
for _ in $(seq 200); do
  socket=$(find "$swaydir" -maxdepth 1 -type s -name 'wayland-*' | head -n 1)
  [[ -n $socket ]] && break
  sleep 0.1
done
[[ -n $socket ]] || { tail -n 20 "$work/sway.log"; echo "wayland-read.sh: sway did not start" >&2; exit 1; }
export WAYLAND_DISPLAY=$socket
output=
for _ in $(seq 200); do
  output=$(xwininfo -root -tree | awk '/wlroots/ && !found { print $1; found = 1 }')
  [[ -z $output ]] || break
  sleep 0.1
done
[[ -n $output ]] || { echo "wayland-read.sh: sway's output window did not appear" >&2; exit 1; }
xdotool windowactivate --sync "$output" >/dev/null 2>&1 || true

keys() { xdotool key --delay 30 "$@"; sleep 0.3; }
own_offer() { wl-paste --list-types 2>/dev/null | grep -qx UTF8_STRING && ! wl-paste --list-types | grep -qx STRING; }
copier_offer() { wl-paste --list-types 2>/dev/null | grep -qx STRING; }
until_true() { local _i; for _i in $(seq 600); do "$@" && return 0; sleep 0.1; done; return 1; }
now_ns() { date +%s%N; }
# timed_read: seconds and bytes of `wl-paste -n | wc -c`, then seconds of
# `wl-paste -n > /dev/null`.
timed_read() {
  local start bytes ns null
  start=$(now_ns)
  bytes=$(timeout 300 wl-paste --no-newline | wc -c)
  ns=$(($(now_ns) - start))
  start=$(now_ns)
  timeout 300 wl-paste --no-newline >/dev/null
  null=$(($(now_ns) - start))
  printf '%d.%03d %s %d.%03d\n' $((ns / 1000000000)) $((ns / 1000000 % 1000)) "$bytes" \
    $((null / 1000000000)) $((null / 1000000 % 1000))
}

QT_QPA_PLATFORM=wayland "$build/app/multiples" >"$work/app.log" 2>&1 & app=$!
x11_session_track "$app"
window_up() {
  xdotool mousemove --window "$output" "$FORM1_EDIT1_X" "$FORM1_EDIT1_Y" click 1 && sleep 0.3 &&
    xdotool type --delay 30 "1" && sleep 0.3 && xdotool key ctrl+a && sleep 0.3 &&
    wl-paste --primary --list-types 2>/dev/null | grep -qx UTF8_STRING
}
until_true window_up || { echo "wayland-read.sh: the window did not come up" >&2; exit 1; }
keys End Tab
xdotool type --delay 30 "$upper"
keys Tab space
sleep 1
keys Tab
echo "multiples: $build/app/multiples on sway ($WAYLAND_DISPLAY), 1..$upper"
for round in $(seq "$rounds"); do
  keys ctrl+c
  until_true own_offer || { echo "wayland-read.sh: the window's copy was not offered" >&2; exit 1; }
  read -r own own_bytes own_null < <(timed_read)
  "$build/cli/multiples-cli" 1 "$upper" | head -c -1 | wl-copy
  until_true copier_offer || { echo "wayland-read.sh: wl-copy's offer did not come" >&2; exit 1; }
  read -r copier copier_bytes copier_null < <(timed_read)
  ratio=$(awk -v a="$own" -v b="$copier" 'BEGIN { printf "%.2f", a / b }')
  null_ratio=$(awk -v a="$own_null" -v b="$copier_null" 'BEGIN { printf "%.2f", a / b }')
  echo "round $round: | wc -c: multiples ${own} s (${own_bytes} bytes), wl-copy ${copier} s (${copier_bytes} bytes)," \
    "ratio ${ratio}; > /dev/null: ${own_null} s, ${copier_null} s, ratio ${null_ratio}"
done

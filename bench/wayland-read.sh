#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# wayland-read.sh BUILD_DIR [B] [ROUNDS] [DESKTOP]
#
# Times reading the answer for 1..B (default 536870911: 1,931,489,636 bytes)
# from the window's Wayland clipboard beside the same bytes offered by
# wl-copy, on DESKTOP: sway (default), weston, mutter or kwin, nested with
# its X11 backend on a private Xvfb (scripts/lib/wayland-desktops.sh), in a
# D-Bus session, HOME and runtime folder of its own. Each of ROUNDS rounds
# (default 3) copies from the window (Ctrl+C in its result field) and times
# `wl-paste -n | wc -c` and `wl-paste -n > /dev/null`, then offers
# `multiples-cli 1 B | wl-copy` and times the same reads: interleaved, so
# that both see the same machine. A read the compositor makes of a new
# clipboard itself (weston keeps a copy, mutter 4 MiB of it) is waited out
# before the timed ones. Prints each figure, the byte counts, and the ratios
# of each round. Figures only: nothing is asserted.

set -euo pipefail
[[ $# -ge 1 ]] || { sed -n '7,20s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2; exit 2; }
if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} ]]; then
  exec dbus-run-session -- "${BASH_SOURCE[0]}" "$@"
fi
build=$(cd "$1" && pwd)
upper=${2:-536870911}
rounds=${3:-3}
desktop=${4:-sway}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
lib=$here/../scripts/lib
# shellcheck source=../scripts/lib/x11-session.sh
source "$lib/x11-session.sh"
# shellcheck source=../scripts/lib/weston-session.sh
source "$lib/weston-session.sh"
# shellcheck source=../scripts/lib/wayland-desktops.sh
source "$lib/wayland-desktops.sh"
# Files a compositor passes on (and the reads' pipes): as many as may be.
ulimit -Sn "$(ulimit -Hn)"

x11_session_start --screen 1024x768x24 --dpi 96
# shellcheck source=../tests/system/checks.sh
source "$here/../tests/system/checks.sh"
# shellcheck source=../tests/system/wayland-program.sh
source "$here/../tests/system/wayland-program.sh"
export HOME=$work/home
mkdir -m 700 "$HOME"
desktop_session_start "$desktop" "$work/desktop"

types() { timeout 10 wl-paste --list-types 2>/dev/null || true; }
own_offer() { local t; t=$(types); grep -qx UTF8_STRING <<<"$t" && ! grep -qx STRING <<<"$t"; }
copier_offer() { types | grep -qx STRING; }
pipes_of() { { find "/proc/$1/fd" -lname 'pipe:*' 2>/dev/null || true; } | wc -l; }
# The compositor's own read of a new clipboard has ended: it holds no more
# pipes than before any copy.
compositor_idle() { [[ $(pipes_of "$desktop_pid") -le $compositor_pipes ]]; }
# The window has the keyboard's focus again (on weston and mutter each
# wl-paste and wl-copy takes it for a while).
focused_again() {
  [[ $(grep -o 'wl_keyboard@[0-9]*\.\(enter\|leave\)(' "$log" | tail -n 1) == *enter\( ]]
}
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
fail() { echo "wayland-read.sh: $1" >&2; exit 1; }

compositor_pipes=$(pipes_of "$desktop_pid")
wayland_start
wayland_type 1
wayland_keys Tab
wayland_type "$upper"
wayland_keys Tab space Tab
echo "multiples: $build/app/multiples on $desktop ($WAYLAND_DISPLAY), 1..$upper"
for round in $(seq "$rounds"); do
  until_ok 60 focused_again || fail "the window did not get the focus back"
  wayland_copy ctrl+c
  until_ok 60 own_offer || fail "the window's copy was not offered"
  until_ok 120 compositor_idle || fail "the compositor's own read did not end"
  read -r own own_bytes own_null < <(timed_read)
  "$build/cli/multiples-cli" 1 "$upper" | head -c -1 | wl-copy
  until_ok 60 copier_offer || fail "wl-copy's offer did not come"
  until_ok 120 compositor_idle || fail "the compositor's own read did not end"
  read -r copier copier_bytes copier_null < <(timed_read)
  ratio=$(awk -v a="$own" -v b="$copier" 'BEGIN { printf "%.2f", a / b }')
  null_ratio=$(awk -v a="$own_null" -v b="$copier_null" 'BEGIN { printf "%.2f", a / b }')
  echo "round $round: | wc -c: multiples ${own} s (${own_bytes} bytes), wl-copy ${copier} s (${copier_bytes} bytes)," \
    "ratio ${ratio}; > /dev/null: ${own_null} s, ${copier_null} s, ratio ${null_ratio}"
done

#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# The clipboard on Wayland (Qt's wayland platform under weston), served by
# the program's own owner: a text wl-copy offers pastes into a bound; the
# answer for 1..3x10^7 copied from the result field is read whole by wl-paste
# under every text type, by readers at once, after readers that gave up, by a
# slow one and beside a stalled one; the program's memory stays where it was during the reads; a
# second copy by keys right after a first, with no paste between, is the
# clipboard, before and after the window closes under a slow reader; and an
# edited answer reads whole even when the program has no address space left
# for a copy of it.
#
# weston runs with its X11 backend on the private Xvfb (weston-session.sh).
# Usage: wayland-test.sh BUILD_DIR
#   (in a D-Bus session of its own: dbus-run-session -- wayland-test.sh ...;
#    runs its own Xvfb with openbox, and weston)
set -euo pipefail
build=$(cd "$1" && pwd)
lib=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib" && pwd)
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=../../scripts/lib/x11-session.sh
source "$lib/x11-session.sh"
# shellcheck source=../../scripts/lib/weston-session.sh
source "$lib/weston-session.sh"
# shellcheck source=../../scripts/lib/wayland-desktops.sh
source "$lib/wayland-desktops.sh"

x11_session_start --screen 1024x768x24 --dpi 96
# shellcheck source=checks.sh
source "$here/checks.sh"
# shellcheck source=wayland-program.sh
source "$here/wayland-program.sh"
export HOME=$work/home
mkdir -m 700 "$HOME"
desktop_session_start weston "$work/desktop"

# start_app [ADDRESS_SPACE_KB]: the program on weston, its window up and in
# focus.
start_app() {
  if [[ -n ${1:-} ]]; then
    wayland_start prlimit --as=$(($1 * 1024))
  else
    wayland_start
  fi
}
# search UPPER: the first bound has the focus and holds what it has; the
# second bound, the button, and Tab on to the result field, which selects
# its whole text.
search() {
  wayland_keys Tab
  wayland_type "$1"
  wayland_keys Tab space Tab
}

# The program is ended from outside: xdotool's clicks do not reliably reach
# the close button of Qt's decoration on weston's X11 backend.
end_app() { x11_session_end "$app"; }

# The program's own offer: UTF-8 under X11's names too, but no STRING, which
# wl-copy's has.
own_offer() {
  local types
  types=$(timeout 10 wl-paste --list-types 2>/dev/null) && grep -qx UTF8_STRING <<<"$types" && ! grep -qx STRING <<<"$types"
}
# whole FILE: the clipboard read by wl-paste is FILE byte for byte.
whole() { cmp -s "$1" <(timeout 60 wl-paste --no-newline); }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$shown/status"; }

"$build/cli/multiples-cli" 1 30000000 | head -c -1 >"$work/answer"
"$build/cli/multiples-cli" 1 20000000 | head -c -1 >"$work/answer2"
printf '1' | wl-copy
start_app
wayland_keys ctrl+a ctrl+v
search 30000000
wayland_copy ctrl+c
check "the program offers the copy itself" until_ok 60 own_offer
check "a text from wl-copy pastes into a bound, and the answer reads whole with wl-paste" whole "$work/answer"
types_whole() {
  local type
  for type in "text/plain;charset=utf-8" text/plain UTF8_STRING TEXT; do
    cmp -s "$work/answer" <(timeout 60 wl-paste --no-newline -t "$type") || { echo "type $type" >&2; return 1; }
  done
}
check "every text type reads the same UTF-8 bytes" types_whole

# Readers that give up after 1 MB, then whole reads, with the program's
# resident memory sampled meanwhile: no copy of the text is made.
gave_up_then_whole() {
  local i
  for i in 1 2 3; do
    timeout 60 wl-paste --no-newline | head -c 1000000 >/dev/null
  done
  whole "$work/answer" && whole "$work/answer"
}
before=$(rss_kib)
gave_up_then_whole >"$work/gave-up.status" 2>&1 & reads=$!
peak=$before
while kill -0 "$reads" 2>/dev/null; do
  rss=$(rss_kib); [[ $rss -le $peak ]] || peak=$rss
  sleep 0.05
done
check "readers that close after 1 MB, then whole reads" wait "$reads"
check "the program's memory during the reads stays within 16 MiB of before (${before} -> ${peak} KiB)" \
  test "$peak" -le $((before + 16384))

# A stalled reader (its pipe full, nobody reading) and a slow one (64 KiB
# every 10 ms); meanwhile another reads whole: none waits for the stalled
# reader, as every reader did, and the window too, for a minute through Qt's
# own clipboard.
# The readers begin one after the other: weston hands a receive on an offer
# it has since made again (to the next reader that took the keyboard focus,
# or to the window getting it back) no further and closes its pipe, so two
# wl-paste started together may leave one with nothing, whatever the owner.
pipes_held() { find "/proc/$shown/fd" -lname 'pipe:*' 2>/dev/null | wc -l; }
reading_from() { [[ $(pipes_held) -gt $1 ]]; }
idle_pipes=$(pipes_held)
timeout 90 bash -c 'wl-paste --no-newline | sleep 60' & stalled=$!
until_ok 30 reading_from "$idle_pipes" || echo "the stalled reader's read did not begin" >&2
timeout 120 wl-paste --no-newline | paced_read 6.5e6 2>/dev/null | wc -c >"$work/slow" & slow=$!
until_ok 30 reading_from $((idle_pipes + 1)) || echo "the slow reader's read did not begin" >&2
check "a second reader reads whole beside a stalled one" whole "$work/answer"
wait "$slow" || true
check "the slow reader read the first answer whole" test "$(cat "$work/slow")" -eq "$(stat -c %s "$work/answer")"
kill "$stalled" 2>/dev/null || true

# A reader that asks for a type never offered, without looking at those
# offered (wl-paste with a library that changes the type it asks for): no
# byte of the text.
if [[ -n ${OTHER_MIME_PRELOAD:-} ]]; then
  other_type_bytes() {
    LD_PRELOAD=$OTHER_MIME_PRELOAD OTHER_MIME_TYPE=$1 timeout 60 wl-paste --no-newline -t text/plain | wc -c
  }
  check "a reader asking for text/plain;charset=utf-8 itself reads whole" \
    test "$(other_type_bytes "text/plain;charset=utf-8")" -eq "$(stat -c %s "$work/answer")"
  check "a reader asking for image/png, never offered, reads no byte" test "$(other_type_bytes image/png)" -eq 0
fi
end_app

# Two copies in a row by keys with no paste between (on weston a paste takes
# the keyboard focus, which would give the second copy a fresh serial of its
# own): a part of the answer, then the whole field. The second is the
# clipboard, read whole; a slow reader begins on it, the window is closed
# (SIGTERM to the launcher), and the slow reader and a paste after the close
# read it whole. weston keeps a copy of its own of each selection set, which
# the paste after the close may read: sway-test.sh, where nothing else keeps
# one, shows that the program serves the current offer on.
printf '1' | wl-copy
start_app
wayland_keys ctrl+a ctrl+v
search 20000000
wayland_copy Home shift+Right shift+Right ctrl+c
wayland_copy ctrl+a ctrl+c
check "a part copied, then the whole field with no paste between: the whole field reads" \
  until_ok 60 whole "$work/answer2"
timeout 120 wl-paste --no-newline | paced_read 6.5e6 2>"$work/slow2.began" | wc -c >"$work/slow2" & slow=$!
began() { [[ -s $work/slow2.began ]]; }
check "a slow reader begins on the second copy" until_ok 60 began
end_app
wait "$slow" || true
check "closed meanwhile, the slow reader read the second copy whole" \
  test "$(cat "$work/slow2")" -eq "$(stat -c %s "$work/answer2")"
check "and a paste after the close reads it whole" whole "$work/answer2"

# An edited answer (two pieces, which Qt's clipboard would copy into one
# block) read with the address space limited to what the program holds
# before the copy and 16 MiB more: the owner writes from the pieces, so the
# read is whole and nothing fails. Not under the sanitizers, which reserve
# terabytes of address space.
if grep -q '^MULTIPLES_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "skip the copy without address space for a copy: sanitizer build"
else
  { cat "$work/answer2"; printf 'x'; } >"$work/edited"
  printf '1' | wl-copy
  start_app
  wayland_keys ctrl+a ctrl+v
  search 20000000
  wayland_keys End x
  held=$(awk '/^VmSize:/ { print $2 }' /proc/"$shown"/status)
  end_app
  printf '1' | wl-copy
  start_app $((held + 16384))
  wayland_keys ctrl+a ctrl+v
  search 20000000
  wayland_copy End x ctrl+a ctrl+c
  check "with no address space for a copy, an edited answer is offered" until_ok 60 own_offer
  check "and reads whole" whole "$work/edited"
  check "and the program says nothing failed" bash -c '! grep -q "could not be shown" "$1"' _ "$log"
  check "and goes on" kill -0 "$shown"
  end_app
fi
[[ $failures -eq 0 ]] || { echo "--- program"; grep -v '^\[ *[0-9.]*\] ' "$log" | tail -n 20; }
echo "$failures failed"
[[ $failures -eq 0 ]]

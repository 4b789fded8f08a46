#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# The edits' X11 selection owner against readers that behave and readers that
# do not: each case below is one reader behaviour, run against the real window
# on a real X server, and every full read must be the answer byte for byte.
# Then a hostile client's cases, each followed by the checks that the program
# lives, its memory stays bounded, the window answers and an honest reader
# gets the whole answer.
# Usage: selection-test.sh BUILD_DIR SELECTION_READER HOSTILE_CLIENT   (runs its own Xvfb with openbox)
set -euo pipefail
build=$(cd "$1" && pwd)
reader=$2
hostile=$3
lib=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib" && pwd)
# shellcheck source=../../scripts/lib/x11-session.sh
source "$lib/x11-session.sh"
# shellcheck source=../../scripts/lib/form1-geometry.sh
source "$lib/form1-geometry.sh"

x11_session_start --screen 640x480x24 --dpi 96
# shellcheck source=checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
whole() { cmp -s "$work/answer" "$1"; }
# clipboard_holds BYTES: waits until the program's copy of BYTES bytes is the
# clipboard (TARGET_SIZES, which only the program answers, tells its size).
clipboard_holds() {
  local _
  for _ in $(seq 200); do
    [[ $(timeout 20 "$reader" TARGET_SIZES 2>/dev/null | awk 'NR == 2') == "$1" ]] && return 0
    sleep 0.1
  done
  echo "the clipboard never held the program's $1 bytes" >&2
  return 1
}

start_multiples "$build"

# 1..30000000: 96,296,299 bytes, 23 steps of an incremental transfer.
"$build/cli/multiples-cli" 1 30000000 | head -c -1 >"$work/answer"
size=$(stat -c %s "$work/answer")
click "$FORM1_EDIT1_X" "$FORM1_EDIT1_Y"; type_text 1; keys Tab; type_text 30000000
click "$FORM1_BUTTON1_X" "$FORM1_BUTTON1_Y"
wait_for_answer "$work/answer"
keys ctrl+a ctrl+c
clipboard_holds "$size"

# ---- the reader behaviours ------------------------------------------------

# A reader that vanishes in the middle of a transfer; then three full reads,
# each whole: the dead reader's transfer is not continued by the next window
# that gets its number.
vanished_then_whole() {
  "$reader" --vanish-after 10000000 UTF8_STRING >/dev/null
  local i
  for i in 1 2 3; do
    timeout 60 "$reader" -o "$work/after-vanished-$i" UTF8_STRING || return 1
    whole "$work/after-vanished-$i.0" || return 1
  done
}

# A reader that asks again on the same window and property while its
# incremental transfer is unfinished (Qt's and GTK's readers reuse one
# property): the new answer comes from its start, whole.
asked_again_whole() {
  timeout 60 "$reader" --again-after 10000000 -o "$work/again" UTF8_STRING && whole "$work/again.0"
}

# Two transfers at once to one window, on two properties: both whole.
two_to_one_window() {
  timeout 60 "$reader" -o "$work/two" UTF8_STRING "text/plain;charset=utf-8" &&
    whole "$work/two.0" && whole "$work/two.1"
}

# A reader that stalls; another reads the whole answer meanwhile. The stalled
# transfer is dropped: when its reader goes on after 17 s, nothing more comes.
# It has stalled once its file holds its 8,000,000 bytes but for the last
# buffer it has not written out.
stalled_file_full() { [[ $(stat -c %s "$work/stalled.0" 2>/dev/null || echo 0) -ge $((8000000 - 65536)) ]]; }
stalled_then_other() {
  local stalled status=0
  timeout 60 "$reader" --stall-after 8000000 --stall-for 17 -o "$work/stalled" UTF8_STRING & stalled=$!
  until_ok 30 stalled_file_full || { echo "the stalled reader did not reach its stall" >&2; status=1; }
  timeout 60 "$reader" -o "$work/other" UTF8_STRING && whole "$work/other.0" || status=1
  wait "$stalled" && status=1  # completed: the stalled transfer was kept
  [[ $(stat -c %s "$work/stalled.0") -lt $size ]] || status=1
  return "$status"
}

# MULTIPLE: each pair converted in order, the ones not served refused.
multiple_answered() {
  local status=0
  timeout 60 "$reader" --multiple -o "$work/multiple" UTF8_STRING TIMESTAMP NO_SUCH_TARGET \
    2>"$work/multiple.err" && status=1  # one conversion was refused
  grep -q "NO_SUCH_TARGET refused" "$work/multiple.err" && whole "$work/multiple.0" &&
    [[ $(cat "$work/multiple.1") -gt 0 ]] && [[ $status -eq 0 ]]
}

# TARGETS lists exactly what is served; TIMESTAMP is the claim's time (not
# CurrentTime); TARGET_SIZES gives each text target's length.
targets_answered() {
  timeout 20 "$reader" -o "$work/targets" TARGETS TIMESTAMP TARGET_SIZES || return 1
  diff <(sort "$work/targets.0") <(printf '%s\n' TARGETS TIMESTAMP MULTIPLE TARGET_SIZES UTF8_STRING \
    "text/plain;charset=utf-8" text/plain TEXT STRING | sort) >&2 || return 1
  [[ $(cat "$work/targets.1") -gt 0 ]] || return 1
  # Pairs of a target and its size: every text target here is the answer's length.
  [[ $(awk 'NR % 2 == 0' "$work/targets.2" | sort -u) == "$size" ]]
}

for case in vanished_then_whole asked_again_whole two_to_one_window stalled_then_other multiple_answered targets_answered; do
  check "${case//_/ }" "$case"
done

# ---- a hostile client ------------------------------------------------------

clipboard_reads() { [[ $(timeout 20 "$reader" UTF8_STRING 2>/dev/null) == "$1" ]]; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
start_rss=$(rss_kib "$app")

# Alive, memory bounded (256 MiB over the start: a few steps in flight), the
# window answering (a bound typed and copied comes to a reader), and the
# answer copied again read whole.
healthy() {
  kill -0 "$app" 2>/dev/null || { echo "the program is gone" >&2; return 1; }
  local growth=$(( $(rss_kib "$app") - start_rss ))
  (( growth < 262144 )) || { echo "the program grew by $growth KiB" >&2; return 1; }
  click "$FORM1_EDIT1_X" "$FORM1_EDIT1_Y"; keys ctrl+a; type_text 42; keys ctrl+a ctrl+c
  until_ok 20 clipboard_reads 42 || { echo "the window did not answer" >&2; return 1; }
  click "$FORM1_EDIT3_X" "$FORM1_EDIT3_Y"; keys ctrl+a ctrl+c
  clipboard_holds "$size" && timeout 60 "$reader" -o "$work/healthy" UTF8_STRING && whole "$work/healthy.0"
}

# Client messages of every kind to the owner's window (the old stop and wake
# requests' names among them) command nothing. A request answered after them
# shows that the owner has read them.
forged_messages() {
  "$hostile" messages && timeout 20 "$reader" TARGETS >/dev/null && healthy
}

# A flood of forged requests for incremental transfers, each from a window
# of its own: an honest reader is served meanwhile, and the flood costs the
# owner time in its size only.
flood_then_honest() {
  local flood status=0 count
  for count in 5000 20000; do
    "$hostile" flood "$count" UTF8_STRING >"$work/flood.out" & flood=$!
    timeout 60 bash -c 'until grep -q sent "$1"; do sleep 0.05; done' _ "$work/flood.out" || status=1
    local started=$SECONDS
    local t0 t1
    t0=$(date +%s.%N)
    timeout 60 "$reader" -o "$work/flood-targets" TARGETS >/dev/null || status=1
    t1=$(date +%s.%N)
    echo "after $count forged requests an honest TARGETS read took $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }') s"
    kill "$flood"; wait "$flood" 2>/dev/null || true
    (( SECONDS - started < 60 )) || status=1
  done
  [[ $status -eq 0 ]] && healthy
}

for case in forged_messages flood_then_honest; do
  check "hostile: ${case//_/ }" "$case"
done

# MULTIPLE with 1000 pairs for the whole text of 3 MB: a few converted, the
# rest refused in the reply; the X server holds no 1000 copies. 5000 pairs
# are refused whole.
head -c 3000000 < <(yes 12 | tr -d '\n') >"$work/mid"
xclip -i -selection clipboard "$work/mid"
click "$FORM1_EDIT2_X" "$FORM1_EDIT2_Y"; keys ctrl+a ctrl+v ctrl+a ctrl+c
clipboard_holds 3000000 || true
multiple_bounded() {
  local server_before server_after answer accepted refused
  server_before=$(rss_kib "$x11_session_server")
  answer=$("$hostile" multiple 1000 UTF8_STRING)
  server_after=$(rss_kib "$x11_session_server")
  read -r accepted refused <<<"$answer"
  echo "MULTIPLE of 1000 pairs: $accepted converted, $refused refused; the X server grew by $((server_after - server_before)) KiB"
  (( accepted >= 1 && accepted <= 8 && accepted + refused == 1000 )) || return 1
  (( server_after - server_before < 65536 )) || return 1
  [[ $("$hostile" multiple 5000 UTF8_STRING) == refused ]] || return 1
  cmp -s "$work/mid" <(timeout 20 "$reader" UTF8_STRING)
}
check "hostile: multiple bounded" multiple_bounded
check "hostile: after the MULTIPLE requests" healthy

# ---- STRING is Latin-1, and offered only for a text that converts ----------

# paste_then_copy FILE: xclip offers FILE (and is seen to, before the keys,
# so that the copy's time is later than its claim), FILE is pasted into the
# first bound and copied from there, and the copy is seen to have taken the
# clipboard: xclip -quiet ends when it loses it.
paste_then_copy() {
  local _
  offer_clipboard "$1"
  click "$FORM1_EDIT1_X" "$FORM1_EDIT1_Y"; paste_from_offer ctrl+a ctrl+v || return 1
  keys ctrl+a ctrl+c
  for _ in $(seq 300); do
    x11_session_running "$offered" || return 0
    sleep 0.1
  done
  return 1
}
paste_into_bound() {  # paste_into_bound TEXT: puts TEXT into Edit1 and copies it from there
  printf '%s' "$1" >"$work/offered"
  offer_clipboard "$work/offered"
  click "$FORM1_EDIT1_X" "$FORM1_EDIT1_Y"; paste_from_offer ctrl+a ctrl+v; keys ctrl+a ctrl+c
  clipboard_holds "$(printf '%s' "$1" | wc -c)"
}
paste_into_bound 'Grüße, café 12'
check "STRING of a Latin-1 text is Latin-1" \
  cmp -s <(printf 'Grüße, café 12' | iconv -f UTF-8 -t LATIN1) <(timeout 20 "$reader" STRING)
check "UTF8_STRING of it stays UTF-8" test "$(timeout 20 "$reader" UTF8_STRING)" = 'Grüße, café 12'
# Longer than a step of an incremental transfer (4,000,000 bytes) in Latin-1 too
# (9,000,000 bytes of UTF-8, 6,000,000 of Latin-1), two-byte characters on
# every step's edge: STRING goes in increments and converts each step whole;
# TARGET_SIZES tells STRING's size in Latin-1.
head -c 9000000 < <(yes 'é1' | tr -d '\n') >"$work/latin1-long"
check "the program copies it" paste_then_copy "$work/latin1-long"
check "STRING of a long Latin-1 text comes whole in increments" \
  bash -c 'timeout 60 "$1" --incremental -o "$2/latin1-read" STRING &&
    cmp -s <(iconv -f UTF-8 -t LATIN1 "$2/latin1-long") "$2/latin1-read.0"' _ "$reader" "$work"
# Pairs of a target (by number: STRING is atom 31) and its size.
sizes_of() { timeout 20 "$reader" TARGET_SIZES | awk -v string="$1" 'NR % 2 { t = $1 } !(NR % 2) && (t == 31) == string'; }
check "TARGET_SIZES gives STRING's Latin-1 size" test "$(sizes_of 1)" = 6000000
check "and the UTF-8 size for the others" test "$(sizes_of 0 | sort -u)" = 9000000
# primary_becomes TEXT: polls the primary selection until it is TEXT.
primary_becomes() {
  local _
  for _ in $(seq 100); do
    [[ $(timeout 20 "$reader" -s primary UTF8_STRING 2>/dev/null) == "$1" ]] && return 0
    sleep 0.1
  done
  return 1
}
paste_into_bound 'жук 12'
check "a text beyond Latin-1 offers no STRING" bash -c '! timeout 20 "$1" TARGETS | grep -qx STRING' _ "$reader"
check "and refuses it" bash -c '! timeout 20 "$1" STRING 2>/dev/null' _ "$reader"
# The press before was in the middle of the field: too far from these for a
# double click with them, however soon.
double_click $((FORM1_EDIT1_LEFT + 6)) "$FORM1_EDIT1_Y"
check "the primary selection answers the same way" primary_becomes 'жук'

# ---- a selection dragged with the mouse becomes the primary selection ------

# drag FROM_X TO_X: a press in Edit1, moves with the button held, a release
# (the program takes them in order; the checks poll for what they do).
drag() {
  pressed 1 xdotool mousemove --window "$window" "$1" "$FORM1_EDIT1_Y" mousedown 1 \
    mousemove --window "$window" $((($1 + $2) / 2)) "$FORM1_EDIT1_Y" \
    mousemove --window "$window" "$2" "$FORM1_EDIT1_Y" mouseup 1
}
paste_into_bound '1234567890'
# From past the end of the text back to its start (the press before was in
# the middle of the field: too far for a double click with this one).
drag $((FORM1_EDIT1_LEFT + FORM1_EDIT1_WIDTH - 4)) $((FORM1_EDIT1_LEFT + 4))
check "a selection dragged over the text becomes the primary selection" primary_becomes '1234567890'
# From past the end to the middle of the text: its end part. A click at the
# start first, so that the drag's press is far from the press before it and
# not taken for a double click's second, however soon it comes.
click $((FORM1_EDIT1_LEFT + 4)) "$FORM1_EDIT1_Y"
drag $((FORM1_EDIT1_LEFT + FORM1_EDIT1_WIDTH - 4)) $((FORM1_EDIT1_LEFT + 30))
for _ in $(seq 100); do
  part=$(timeout 20 "$reader" -s primary UTF8_STRING 2>/dev/null) && [[ $part != 1234567890 ]] && break
  sleep 0.1
done
check "and a part of it dragged over, its end part ($part)" \
  bash -c '[[ -n $1 && $1 != 1234567890 && 1234567890 == *"$1" ]]' _ "$part"

# ---- xsel reads whole: it takes at most 4,000,000 bytes of a property at
# once, and only a step it took whole moves on --------------------------------

# Texts of sizes around 4,000,000 bytes and 4 MiB pasted into a bound and
# copied from there; then the answer (1..3x10^7) from the result field.
xsel_whole() {  # xsel_whole FILE: the clipboard and PRIMARY, read by xsel, are FILE
  cmp -s "$1" <(timeout 60 xsel -b -o) && cmp -s "$1" <(timeout 60 xsel -p -o)
}
for size in 3999999 4000000 4000001 4194303 4194304 4194305 8000001; do
  head -c "$size" < <(yes 1234567890 | tr -d '\n') >"$work/sized"
  check "the program copies $size bytes" paste_then_copy "$work/sized"
  check "xsel -b -o and -p -o read them whole" xsel_whole "$work/sized"
done
click "$FORM1_EDIT3_X" "$FORM1_EDIT3_Y"
keys ctrl+a ctrl+c
clipboard_holds "$size" || true
check "xsel -b -o and -p -o read the answer whole" xsel_whole "$work/answer"

# A selection made with the keyboard is the primary selection.
printf 'marker' | xclip -i -selection primary
click "$FORM1_EDIT3_X" "$FORM1_EDIT3_Y"
# Each is polled for: the program has taken the keys (keys waits for that),
# but its claim on PRIMARY may reach the server after.
primary_is_answer() { cmp -s "$work/answer" <(timeout 60 xsel -p -o); }
primary_is() { [[ $(timeout 10 xsel -p -o) == "$1" ]]; }
keys Home shift+End
check "Shift+End sets PRIMARY" until_ok 20 primary_is_answer
keys Home shift+Right shift+Right shift+Right
check "Shift+arrows set PRIMARY" until_ok 20 primary_is '3; '
# Once the program has taken Right (keys waits for it), PRIMARY is still that.
keys Right
check "a collapsed selection leaves PRIMARY alone" primary_is '3; '

xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
xdotool key alt+F4
status=0
if timeout 20 tail --pid="$app" -f /dev/null; then
  wait "$app" || status=$?
else
  status=1
fi
check "the program ends with exit code 0" test "$status" -eq 0
echo "$failures failed"
[[ $failures -eq 0 ]]

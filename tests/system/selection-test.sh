#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# The edits' X11 selection owner against readers that behave and readers that
# do not: each case below is one reader behaviour, run against the real window
# on a real X server, and every full read must be the answer byte for byte.
# Usage: selection-test.sh BUILD_DIR SELECTION_READER   (runs its own Xvfb with openbox)
set -euo pipefail
build=$(cd "$1" && pwd)
reader=$2
lib=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib" && pwd)
# shellcheck source=../../scripts/lib/x11-session.sh
source "$lib/x11-session.sh"
# shellcheck source=../../scripts/lib/form1-geometry.sh
source "$lib/form1-geometry.sh"

x11_session_start --screen 640x480x24 --dpi 96
# shellcheck source=checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
whole() { cmp -s "$work/answer" "$1"; }

start_multiples "$build"

# 1..30000000: 96,296,299 bytes, 23 steps of an incremental transfer.
"$build/cli/multiples-cli" 1 30000000 | head -c -1 >"$work/answer"
size=$(stat -c %s "$work/answer")
click "$FORM1_EDIT1_X" "$FORM1_EDIT1_Y"; xdotool type --delay 20 "1"; keys Tab; xdotool type --delay 20 "30000000"
click "$FORM1_BUTTON1_X" "$FORM1_BUTTON1_Y"
sleep 2
click "$FORM1_EDIT3_X" "$FORM1_EDIT3_Y"
keys ctrl+a ctrl+c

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

# Two transfers at once to one window, on two properties: both whole.
two_to_one_window() {
  timeout 60 "$reader" -o "$work/two" UTF8_STRING "text/plain;charset=utf-8" &&
    whole "$work/two.0" && whole "$work/two.1"
}

# A reader that stalls; another reads the whole answer meanwhile. The stalled
# transfer is dropped: when its reader goes on after 17 s, nothing more comes.
stalled_then_other() {
  local stalled status=0
  timeout 60 "$reader" --stall-after 8000000 --stall-for 17 -o "$work/stalled" UTF8_STRING & stalled=$!
  sleep 1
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

for case in vanished_then_whole two_to_one_window stalled_then_other multiple_answered targets_answered; do
  check "${case//_/ }" "$case"
done

# ---- STRING is Latin-1, and offered only for a text that converts ----------

# paste_then_copy FILE: xclip offers FILE (and is seen to, before the keys,
# so that the copy's time is later than its claim), FILE is pasted into the
# first bound and copied from there, and the copy is seen to have taken the
# clipboard: xclip -quiet ends when it loses it.
paste_then_copy() {
  local offered _
  xclip -quiet -i -selection clipboard "$1" >/dev/null 2>&1 & offered=$!
  x11_session_track "$offered"
  for _ in $(seq 300); do
    [[ $(timeout 10 xclip -o -selection clipboard 2>/dev/null | wc -c) -eq $(stat -c %s "$1") ]] && break
    sleep 0.1
  done
  click "$FORM1_EDIT1_X" "$FORM1_EDIT1_Y"; keys ctrl+a ctrl+v ctrl+a ctrl+c
  for _ in $(seq 300); do
    x11_session_running "$offered" || return 0
    sleep 0.1
  done
  return 1
}
paste_into_bound() {  # paste_into_bound TEXT: puts TEXT into Edit1 and copies it from there
  printf '%s' "$1" | xclip -i -selection clipboard
  click "$FORM1_EDIT1_X" "$FORM1_EDIT1_Y"; keys ctrl+a ctrl+v ctrl+a ctrl+c
}
paste_into_bound 'Grüße, café 12'
check "STRING of a Latin-1 text is Latin-1" \
  cmp -s <(printf 'Grüße, café 12' | iconv -f UTF-8 -t LATIN1) <(timeout 20 "$reader" STRING)
check "UTF8_STRING of it stays UTF-8" test "$(timeout 20 "$reader" UTF8_STRING)" = 'Grüße, café 12'
# Longer than a step of an incremental transfer (4,000,000 bytes), two-byte characters
# on every step's edge: STRING converts each step whole.
head -c 6000000 < <(yes 'é1' | tr -d '\n') >"$work/latin1-long"
check "the program copies it" paste_then_copy "$work/latin1-long"
check "STRING of a long Latin-1 text comes whole in increments" \
  cmp -s <(iconv -f UTF-8 -t LATIN1 "$work/latin1-long") <(timeout 60 "$reader" STRING)
paste_into_bound 'жук 12'
check "a text beyond Latin-1 offers no STRING" bash -c '! timeout 20 "$1" TARGETS | grep -qx STRING' _ "$reader"
check "and refuses it" bash -c '! timeout 20 "$1" STRING 2>/dev/null' _ "$reader"
sleep 1  # not taken for the second click of a double click
xdotool mousemove --window "$window" $((FORM1_EDIT1_LEFT + 6)) "$FORM1_EDIT1_Y" click --repeat 2 --delay 80 1; sleep 0.3
check "the primary selection answers the same way" test "$(timeout 20 "$reader" -s primary UTF8_STRING)" = 'жук'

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
check "xsel -b -o and -p -o read the answer whole" xsel_whole "$work/answer"

# A selection made with the keyboard is the primary selection.
printf 'marker' | xclip -i -selection primary
click "$FORM1_EDIT3_X" "$FORM1_EDIT3_Y"
keys Home shift+End
check "Shift+End sets PRIMARY" cmp -s "$work/answer" <(timeout 60 xsel -p -o)
keys Home shift+Right shift+Right shift+Right
check "Shift+arrows set PRIMARY" test "$(timeout 10 xsel -p -o)" = '3; '
keys Right
check "a collapsed selection leaves PRIMARY alone" test "$(timeout 10 xsel -p -o)" = '3; '

xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
keys alt+F4
status=0
if timeout 20 tail --pid="$app" -f /dev/null; then
  wait "$app" || status=$?
else
  status=1
fi
check "the program ends with exit code 0" test "$status" -eq 0
echo "$failures failed"
[[ $failures -eq 0 ]]

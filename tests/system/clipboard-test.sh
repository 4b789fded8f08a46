#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# The clipboard and the primary selection with other programs, on a real X
# server: what the edits copy reaches xclip whole, in every text target it
# offers, small and in increments; what xclip offers pastes into the edits.
# Usage: clipboard-test.sh BUILD_DIR   (runs its own Xvfb with openbox)
set -euo pipefail
build=$(cd "$1" && pwd)
lib=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib" && pwd)
# shellcheck source=../../scripts/lib/x11-session.sh
source "$lib/x11-session.sh"
# shellcheck source=../../scripts/lib/form1-geometry.sh
source "$lib/form1-geometry.sh"

x11_session_start --screen 640x480x24 --dpi 96
# shellcheck source=checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

start_multiples "$build"

# eventually COMMAND...: polls until the command succeeds (10 s at most), for
# what the program does after the keys that ask for it have been sent.
eventually() { until_ok 10 "$@"; }
# The program's own copy is the clipboard once it offers TARGET_SIZES, which
# xclip does not.
program_owns_clipboard() { timeout 10 xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx TARGET_SIZES; }
primary_is() { [[ $(timeout 10 xclip -o -selection primary 2>/dev/null) == "$1" ]]; }

# 1..1000000: 2629629 bytes, more than one step of an incremental transfer.
"$build/cli/multiples-cli" 1 1000000 | head -c 2629629 >"$work/answer"
click "$FORM1_EDIT1_X" "$FORM1_EDIT1_Y"; type_text 1; keys Tab; type_text 1000000
click "$FORM1_BUTTON1_X" "$FORM1_BUTTON1_Y"
check "the answer is in the result field" wait_for_answer "$work/answer"
keys ctrl+a ctrl+c
check "the copy is the clipboard" eventually program_owns_clipboard
targets=$(timeout 10 xclip -o -selection clipboard -t TARGETS)
for target in UTF8_STRING STRING TEXT "text/plain;charset=utf-8" text/plain; do
  check "the clipboard offers $target" grep -qx -- "$target" <<<"$targets"
  check "$target reads the whole answer" cmp -s "$work/answer" <(timeout 20 xclip -o -selection clipboard -t "$target")
done

# A double click on the first character selects the first word into the
# primary selection. The press before was in the middle of the field, too far
# from this one for the two to make a double click, however soon.
keys Home
double_click "$FORM1_EDIT3_TEXT_LEFT" "$FORM1_EDIT3_Y"
check "a double click puts the word into the primary selection" eventually primary_is 3

# What another program offers pastes in; what the program itself copied
# pastes in whole.
printf 'жук 12' >"$work/offered"
offer_clipboard "$work/offered"
click "$FORM1_EDIT1_X" "$FORM1_EDIT1_Y"; paste_from_offer ctrl+a ctrl+v; keys ctrl+a ctrl+c
eventually program_owns_clipboard || true
check "text from another program pastes in" test "$(timeout 10 xclip -o -selection clipboard)" = "жук 12"
click "$FORM1_EDIT3_X" "$FORM1_EDIT3_Y"; keys ctrl+a ctrl+c
click "$FORM1_EDIT2_X" "$FORM1_EDIT2_Y"; keys ctrl+a ctrl+v ctrl+a ctrl+c
clipboard_is_answer() { cmp -s "$work/answer" <(timeout 20 xclip -o -selection clipboard); }
check "the program's own copy pastes in whole" eventually clipboard_is_answer

stop_multiples
check "the program ends with exit code 0" test "$status" = 0
echo "$failures failed"
[[ $failures -eq 0 ]]

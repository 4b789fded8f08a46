#!/usr/bin/env bash
# The clipboard and the primary selection with other programs, on a real X
# server: what the edits copy reaches xclip whole, in every text target it
# offers, small and in increments; what xclip offers pastes into the edits.
# Usage: clipboard-test.sh BUILD_DIR   (runs its own Xvfb through xvfb-run)
set -euo pipefail
build=$(cd "$1" && pwd)
if [[ -z ${MULTIPLES_IN_XVFB:-} ]]; then
  MULTIPLES_IN_XVFB=1 exec env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 640x480x24 -dpi 96" "$0" "$@"
fi

work=$(mktemp -d)
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
failures=0
check() {  # check WHAT COMMAND...: passes when the command succeeds
  local what=$1; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

openbox >/dev/null 2>&1 & pids+=($!)
sleep 0.5
"$build/app/multiples" & app=$!; pids+=($app)
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
click() { xdotool mousemove --window "$window" "$1" "$2" click "${3:-1}"; sleep 0.3; }
keys() { xdotool key --delay 30 "$@"; sleep 0.3; }

# 1..1000000: 2629629 bytes, more than one step of an incremental transfer.
"$build/cli/multiples-cli" 1 1000000 | head -c 2629629 >"$work/answer"
click 130 18; xdotool type --delay 20 "1"; keys Tab; xdotool type --delay 20 "1000000"
click 101 92
sleep 1
click 100 146
keys ctrl+a ctrl+c
targets=$(timeout 10 xclip -o -selection clipboard -t TARGETS)
for target in UTF8_STRING STRING TEXT "text/plain;charset=utf-8" text/plain; do
  check "the clipboard offers $target" grep -qx -- "$target" <<<"$targets"
  check "$target reads the whole answer" cmp -s "$work/answer" <(timeout 20 xclip -o -selection clipboard -t "$target")
done

# A double click selects a word into the primary selection.
keys Home
sleep 1  # not taken for the second click of a double click
xdotool mousemove --window "$window" 13 146 click --repeat 2 --delay 80 1; sleep 0.3
check "a double click puts the word into the primary selection" \
  test "$(timeout 10 xclip -o -selection primary)" = "3"

# What another program offers pastes in; what the program itself copied
# pastes in whole.
printf 'жук 12' | xclip -i -selection clipboard
click 130 18; keys ctrl+a ctrl+v ctrl+a ctrl+c
check "text from another program pastes in" test "$(timeout 10 xclip -o -selection clipboard)" = "жук 12"
click 100 146; keys ctrl+a ctrl+c
click 130 50; keys ctrl+a ctrl+v ctrl+a ctrl+c
check "the program's own copy pastes in whole" cmp -s "$work/answer" <(timeout 20 xclip -o -selection clipboard)

xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
keys alt+F4
status=0
timeout 20 tail --pid="$app" -f /dev/null || status=1
wait "$app" || status=$?
check "the program ends with exit code 0" test "$status" -eq 0
echo "$failures failed"
[[ $failures -eq 0 ]]

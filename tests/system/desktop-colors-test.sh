#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# The window in the desktop's colours, on a real X server as GNOME starts
# it (XDG_CURRENT_DESKTOP=GNOME), with a settings portal of the test's own
# on the private session bus: no portal, light, dark, high contrast, dark
# high contrast, and dark turned light while the window is up. For each, a
# search (1 to 10) is made, the window is photographed, and the contrast of
# the captions, the fields' text and the button's text against their
# background is measured (at least 4.5:1), with the window's mean
# luminance, which tells light from dark.
# Usage: desktop-colors-test.sh BUILD_DIR SETTINGS_PORTAL WINDOW_CONTRAST [SHOTS_DIR]
#   (run under dbus-run-session; SHOTS_DIR keeps the screenshots)
set -euo pipefail
build=$(cd "$1" && pwd)
portal_program=$2
contrast_program=$3
shots=${4:-}
lib=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib" && pwd)
# shellcheck source=../../scripts/lib/x11-session.sh
source "$lib/x11-session.sh"
# shellcheck source=../../scripts/lib/form1-geometry.sh
source "$lib/form1-geometry.sh"

x11_session_start --screen 480x360x24 --dpi 96
# shellcheck source=checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
[[ -n $shots ]] && mkdir -p "$shots"
export XDG_CURRENT_DESKTOP=GNOME
unset QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE

# The parts measured, in the window's client area: the three captions (as
# wide as their text is), the text inside each field's frame, the button.
parts=(
  "Label1=8,8,60,13" "Label2=8,40,60,13" "Label3=8,120,60,13"
  "Edit1=$((FORM1_EDIT1_LEFT + 3)),$((FORM1_EDIT1_TOP + 3)),$((FORM1_EDIT1_WIDTH - 6)),$((FORM1_EDIT1_HEIGHT - 6))"
  "Edit2=$((FORM1_EDIT2_LEFT + 3)),$((FORM1_EDIT2_TOP + 3)),$((FORM1_EDIT2_WIDTH - 6)),$((FORM1_EDIT2_HEIGHT - 6))"
  "Edit3=$((FORM1_EDIT3_LEFT + 3)),$((FORM1_EDIT3_TOP + 3)),$((FORM1_EDIT3_WIDTH - 6)),$((FORM1_EDIT3_HEIGHT - 6))"
  "Button1=$((FORM1_BUTTON1_LEFT + 4)),$((FORM1_BUTTON1_TOP + 4)),$((FORM1_BUTTON1_WIDTH - 8)),$((FORM1_BUTTON1_HEIGHT - 8))"
)
printf '3; 6; 9; ' >"$work/answer"

# start_portal KEY=NUMBER...: the portal, its input a pipe ($portal_in) for
# changes, waited for until it has the portal's name.
start_portal() {
  rm -f "$work/portal.in"
  mkfifo "$work/portal.in"
  "$portal_program" "$@" <"$work/portal.in" >"$work/portal.out" & portal=$!
  x11_session_track "$portal"
  exec {portal_in}>"$work/portal.in"
  until_ok 10 grep -qx ready "$work/portal.out"
}
stop_portal() { exec {portal_in}>&-; wait "$portal" || true; }

# photograph NAME [PART...]: the window's client area into $work/NAME.png
# (and into SHOTS_DIR), measured (the window's parts, unless others are
# given); the ratios and the mean luminance in $work/NAME.txt.
photograph() {
  (($# > 1)) || set -- "$1" "${parts[@]}"
  import -window "$window" "$work/$1.png"
  [[ -n $shots ]] && cp "$work/$1.png" "$shots/$1.png"
  local rc=0
  "$contrast_program" "$work/$1.png" 4.5 "${@:2}" >"$work/$1.txt" || rc=$?
  echo "$rc" >"$work/$1.rc"
}
# readable NAME: every part measured in NAME's picture reads at 4.5:1.
readable() { [[ $(cat "$work/$1.rc") == 0 ]]; }
mean_luminance() { awk '$1 == "mean-luminance" { print $2 }' "$work/$1.txt"; }
# is_dark NAME / is_light NAME: by the window's mean luminance.
is_dark() { awk -v l="$(mean_luminance "$1")" 'BEGIN { exit !(l < 0.3) }'; }
is_light() { awk -v l="$(mean_luminance "$1")" 'BEGIN { exit !(l > 0.6) }'; }

# search: 1 and 10 into the bounds, Найти, the answer waited for; then the
# focus back in the first bound, at its end, nothing selected.
search() {
  click "$FORM1_EDIT1_X" "$FORM1_EDIT1_Y"; xdotool type --delay 20 "1"; keys Tab; xdotool type --delay 20 "10"
  click "$FORM1_BUTTON1_X" "$FORM1_BUTTON1_Y"
  check "$1: the answer is in the result field" wait_for_answer "$work/answer"
  click "$FORM1_EDIT1_X" "$FORM1_EDIT1_Y"; keys End
}

# look NAME LIGHTNESS [KEY=NUMBER...]: the window with the portal answering
# these settings (none: no portal), photographed and measured.
look() {
  local name=$1 lightness=$2; shift 2
  [[ $name == no-portal ]] || start_portal "$@"
  start_multiples "$build"
  search "$name"
  photograph "$name"
  check "$name: every caption and field reads at 4.5:1 or more" readable "$name"
  check "$name: the window is $lightness" "is_$lightness" "$name"
  sed "s/^/     $name: /" "$work/$name.txt"
  stop_multiples
  check "$name: the program ends with exit code 0" test "$status" = 0
  [[ $name == no-portal ]] || stop_portal
}

look no-portal light
look light light color-scheme=2 contrast=0
look dark dark color-scheme=1 contrast=0
look high-contrast light color-scheme=0 contrast=1
look dark-high-contrast dark color-scheme=1 contrast=1

# A change while the window is up: dark, then light, then dark again with
# high contrast, each seen in the window within 10 s.
start_portal color-scheme=1
start_multiples "$build"
search changes
photograph changed-0
check "changes: the window opens dark" is_dark changed-0
turned() {
  photograph "$1" || true
  "is_$2" "$1"
}
echo "color-scheme 2" >&"$portal_in"
check "changes: dark turned light while up" until_ok 10 turned changed-1 light
echo "color-scheme 1" >&"$portal_in"
echo "contrast 1" >&"$portal_in"
check "changes: light turned dark, high contrast" until_ok 10 turned changed-2 dark
check "changes: every caption and field reads at 4.5:1 or more" readable changed-2
sed "s/^/     changes: /" "$work/changed-2.txt"

# The fields' menu and the error box in the desktop's colours too: the menu
# opens at the pointer, photographed with the screen; the box by itself,
# its message measured.
eval "$(xdotool getwindowgeometry --shell "$window")"
# The menu and the box are windows of their own: their keys are waited for
# by the windows coming and going, not by the main window's presses.
gui_pid=$(xprop -id "$window" _NET_WM_PID | awk '{ print $NF }')
program_windows() { xdotool search --onlyvisible --pid "$gui_pid" 2>/dev/null | wc -l; }
windows_are() { [[ $(program_windows) -eq $1 ]]; }
alone=$(program_windows)
click "$FORM1_EDIT2_X" "$FORM1_EDIT2_Y" 3
until_ok 10 windows_are $((alone + 1)) || echo "the menu did not open" >&2
menu_window=$window
window=root
photograph menu "Menu=$((X + FORM1_EDIT2_X + 4)),$((Y + FORM1_EDIT2_Y + 4)),90,150"
window=$menu_window
check "changes: the fields' menu reads at 4.5:1 or more" readable menu
sed "s/^/     menu: /" "$work/menu.txt"
xdotool key Escape
until_ok 10 windows_are "$alone" || echo "the menu did not close" >&2
click "$FORM1_EDIT1_X" "$FORM1_EDIT1_Y"; keys ctrl+a BackSpace
click "$FORM1_BUTTON1_X" "$FORM1_BUTTON1_Y"
form_window=$window
window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Multiples$' | head -n 1)
photograph error-box "Message=60,10,160,40"
window=$form_window
check "changes: the error box is dark" is_dark error-box
check "changes: the error box's message reads at 4.5:1 or more" readable error-box
sed "s/^/     error box: /" "$work/error-box.txt"
xdotool key Return
until_ok 10 windows_are "$alone" || echo "the error box did not close" >&2
stop_multiples
check "changes: the program ends with exit code 0" test "$status" = 0
stop_portal

[[ $failures -eq 0 ]] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# shellcheck shell=bash

# Where the controls of the window Form1 are, in pixels of its client area at
# 96 DPI, for scripts that click into it (xdotool mousemove --window). Source it.
#
# The rectangles are read from the window's stored layout in window/Unit1.cpp
# (the rows of its control table: Name, Kind, Left, Top, Width, Height), so
# they cannot drift from it: FORM1_<CONTROL>_LEFT, _TOP, _WIDTH and _HEIGHT for
# Edit1, Edit2, Button1 and Edit3. FORM1_<CONTROL>_X and _Y are the middle of
# each control: where to click.

# The scripts that source this file use the variables.
# shellcheck disable=SC2034

form1_layout="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/window/Unit1.cpp"
for form1_control in Edit1 Edit2 Button1 Edit3; do
    # {"Edit1", forms::ControlKind::Edit, 72, 8, 121, 21, "", 0, nullptr},
    form1_row=$(sed -n "s/^ *{\"$form1_control\", *forms::ControlKind::[A-Za-z]*, *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\),.*/\1 \2 \3 \4/p" "$form1_layout")
    if [[ ! $form1_row =~ ^[0-9]+\ [0-9]+\ [0-9]+\ [0-9]+$ ]]; then
        echo "form1-geometry.sh: no single row for $form1_control in $form1_layout" >&2
        return 1
    fi
    read -r "FORM1_${form1_control^^}_LEFT" "FORM1_${form1_control^^}_TOP" \
        "FORM1_${form1_control^^}_WIDTH" "FORM1_${form1_control^^}_HEIGHT" <<<"$form1_row"
done
unset form1_layout form1_control form1_row

FORM1_EDIT1_X=$((FORM1_EDIT1_LEFT + FORM1_EDIT1_WIDTH / 2))
FORM1_EDIT1_Y=$((FORM1_EDIT1_TOP + FORM1_EDIT1_HEIGHT / 2))
FORM1_EDIT2_X=$((FORM1_EDIT2_LEFT + FORM1_EDIT2_WIDTH / 2))
FORM1_EDIT2_Y=$((FORM1_EDIT2_TOP + FORM1_EDIT2_HEIGHT / 2))
FORM1_BUTTON1_X=$((FORM1_BUTTON1_LEFT + FORM1_BUTTON1_WIDTH / 2))
FORM1_BUTTON1_Y=$((FORM1_BUTTON1_TOP + FORM1_BUTTON1_HEIGHT / 2))
FORM1_EDIT3_X=$((FORM1_EDIT3_LEFT + FORM1_EDIT3_WIDTH / 2))
FORM1_EDIT3_Y=$((FORM1_EDIT3_TOP + FORM1_EDIT3_HEIGHT / 2))

# Inside Edit3, past its frame and text margin (5 px on the left and at the
# top, 10 at the right and 5 at the bottom): where its text is drawn. The
# first character starts at the left of this area; a script that wants to
# see whether the field shows text looks at these pixels.
FORM1_EDIT3_TEXT_LEFT=$((FORM1_EDIT3_LEFT + 5))
FORM1_EDIT3_TEXT_TOP=$((FORM1_EDIT3_TOP + 5))
FORM1_EDIT3_TEXT_WIDTH=$((FORM1_EDIT3_WIDTH - 15))
FORM1_EDIT3_TEXT_HEIGHT=$((FORM1_EDIT3_HEIGHT - 10))

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# shellcheck shell=bash

# Where the controls of the window Form1 are, in pixels of its client area at
# 96 DPI, for scripts that click into it (xdotool mousemove --window). Source it.
#
# The rectangles are the window's stored layout in window/Unit1.cpp (Left,
# Top, Width, Height); change them together with that table:
#   Edit1    72,8    121x21   the lower bound
#   Edit2    72,40   121x21   the upper bound
#   Button1  64,80   75x25    "Найти"
#   Edit3    8,136   185x21   the result
# FORM1_<CONTROL>_X and _Y are the middle of each control: where to click.

# The scripts that source this file use the variables.
# shellcheck disable=SC2034

FORM1_EDIT1_LEFT=72 FORM1_EDIT1_TOP=8 FORM1_EDIT1_WIDTH=121 FORM1_EDIT1_HEIGHT=21
FORM1_EDIT2_LEFT=72 FORM1_EDIT2_TOP=40 FORM1_EDIT2_WIDTH=121 FORM1_EDIT2_HEIGHT=21
FORM1_BUTTON1_LEFT=64 FORM1_BUTTON1_TOP=80 FORM1_BUTTON1_WIDTH=75 FORM1_BUTTON1_HEIGHT=25
FORM1_EDIT3_LEFT=8 FORM1_EDIT3_TOP=136 FORM1_EDIT3_WIDTH=185 FORM1_EDIT3_HEIGHT=21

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

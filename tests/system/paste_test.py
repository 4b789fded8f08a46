#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

"""Pastes from other programs' clipboards never make the window wait.

Run under a private X display and D-Bus session (on X11), or inside weston
(wayland-paste-test.sh, with "wayland" after the arguments). An owner of the
tests' own (x11-paste-owner, or wayland-offer-client) holds the clipboard:
- one that never answers: PasteText returns, and every AT-SPI call made
  while the paste waits is answered within a deadline far below the stall
  the reader gives up after; the field is as it was, and stays so after the
  reader gives up;
- one that sends "12345" a byte at a time: the calls meanwhile are
  answered as quickly, and the text comes whole once sent;
- a paste on its way is dropped when the field is changed before its text
  has come.
The longest latency of the calls during each paste is printed.
Usage: paste_test.py PROGRAM PASTE_OWNER [wayland]
"""

import os
import subprocess
import sys
import time

import pyatspi

from accessibility_test import (application, check, descendant, failures, form_controls, passes, program_pid, pump,
                                start_program, stop, text_of, wait_for)

DEADLINE = 2.0  # seconds an AT-SPI call may take while a paste waits
WAYLAND = len(sys.argv) > 3 and sys.argv[3] == "wayland"


def active(frame):
    return frame.getState().contains(pyatspi.STATE_ACTIVE)


def owner(frame, tool, *args):
    """The owner started, its offer set."""
    process = subprocess.Popen([tool, *args], stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    if line.strip() not in ("owned", "set"):
        raise AssertionError("the paste owner did not take the clipboard")
    if WAYLAND:
        # The compositor gives the focus back a moment later; the window's
        # device gets the offer with it.
        wait_for(lambda: active(frame), "the window active again", 30)
    return process


def start_window(program):
    if not WAYLAND:
        return start_program(program)
    pyatspi.setTimeout(120_000, 120_000)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1", QT_QPA_PLATFORM="wayland")
    return subprocess.Popen([program], env=env)


def latencies(field, seconds):
    """The times of GetText and GetCaretOffset calls on `field`, made for
    `seconds`."""
    times = []
    end = time.monotonic() + seconds
    text = field.queryText()
    while time.monotonic() < end:
        start = time.monotonic()
        text.getText(0, -1)
        text.caretOffset
        times.append(time.monotonic() - start)
        pump()
    return times


def main(program, paste_owner):
    process = start_window(program)
    try:
        program_pid(process.pid)
        app = wait_for(application, "the application")
        lower, upper, _, _ = form_controls(app)
        frame = wait_for(lambda: descendant(app, pyatspi.ROLE_FRAME, "Form1"), "the window Form1")
        if WAYLAND:
            wait_for(lambda: active(frame), "the window active", 30)
        lower.queryEditableText().setTextContents("7")

        silent = owner(frame, paste_owner, "silent")
        start = time.monotonic()
        lower.queryEditableText().pasteText(1)
        returned = time.monotonic() - start
        check(returned < DEADLINE, "PasteText from an owner that never answers returns (%.1f ms)" % (returned * 1000))
        times = latencies(lower, 3.0)
        worst = max(times)
        print("stalled paste: %d calls, the longest %.1f ms" % (len(times), worst * 1000), flush=True)
        check(worst < DEADLINE, "every call meanwhile is answered within %g s" % DEADLINE)
        check(text_of(lower) == "7", "the field is as it was while the paste waits")
        silent.kill()
        silent.wait()

        trickle = owner(frame, paste_owner, "trickle", "12345", "300")
        lower.queryEditableText().setTextContents("7")
        lower.queryEditableText().pasteText(1)
        times = latencies(upper, 1.0)
        worst = max(times)
        print("trickled paste: %d calls, the longest %.1f ms" % (len(times), worst * 1000), flush=True)
        check(worst < DEADLINE, "every call during a trickled paste is answered within %g s" % DEADLINE)
        try:
            wait_for(lambda: text_of(lower) == "712345", "the trickled text", 30)
        finally:
            check(text_of(lower) == "712345", "the trickled text comes whole once sent (%r)" % text_of(lower))

        # A change of the field before the text has come drops it.
        lower.queryEditableText().pasteText(0)
        lower.queryEditableText().setTextContents("8")
        time.sleep(0.3 * 6 + 1)  # the whole trickle, and a second more: the dropped text would be in by now
        pump()
        check(text_of(lower) == "8", "a paste overtaken by a change of the field is dropped")
        trickle.kill()
        trickle.wait()
    finally:
        stop(process)


if __name__ == "__main__":
    try:
        main(sys.argv[1], sys.argv[2])
    except Exception as error:  # a timeout, or a call that got no answer
        failures.append(str(error))
        print("FAIL " + str(error))
    print("%d passed, %d failed" % (len(passes), len(failures)))
    sys.exit(1 if failures else 0)

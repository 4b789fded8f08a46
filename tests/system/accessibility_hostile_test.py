#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

"""A hostile AT-SPI client against the window program.

Calls the text and editable-text interfaces of the real window with wild
offsets, lengths and sizes, each case in a row of the table below, and checks
after each that the program lives, its memory stays bounded, the window
answers a search and a copy of the answer comes to another program whole.
Run inside a private D-Bus session under Xvfb (xclip reads the clipboard):

    dbus-run-session -- xvfb-run -a /usr/bin/python3 accessibility_hostile_test.py PATH/TO/multiples
"""

import hashlib
import os
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessibility_test as base  # noqa: E402  (the finding and waiting helpers)

from accessibility_test import check, wait_for, descendant, text_of, press, program_pid  # noqa: E402

INT_MAX = 2**31 - 1
INT_MIN = -2**31
UPPER = 30_000_000  # the answer: 96,296,299 characters
# The program's resident memory may grow by at most this much over the run.
MOST_GROWTH_KIB = 1024 * 1024


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def clipboard_digest():
    """The clipboard as another program reads it: its length and digest."""
    read = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, timeout=120)
    return len(read.stdout), hashlib.sha256(read.stdout).hexdigest()


def main(program):
    process = base.start_program(program)
    try:
        app = wait_for(base.application, "the application")
        lower, upper, result, button = base.form_controls(app)

        answer = base.multiples_text(1, UPPER).encode()
        whole = (len(answer), hashlib.sha256(answer).hexdigest())
        del answer

        def search(a, b, count):
            lower.queryEditableText().setTextContents(a)
            upper.queryEditableText().setTextContents(b)
            press(button)
            wait_for(lambda: result.queryText().characterCount == count, "the answer for %s..%s" % (a, b), 60)

        def fill():
            search("1", str(UPPER), whole[0])

        fill()
        shown = program_pid(process.pid)
        start_rss = rss_kib(shown)

        def unchanged_answer():
            text = result.queryText()
            return text.characterCount == whole[0] and text.getText(0, 12) == "3; 6; 9; 12;"

        def healthy(case):
            """After each case: alive, bounded, answering, and a whole copy."""
            check(process.poll() is None, case + ": the program lives")
            growth = rss_kib(shown) - start_rss
            check(growth < MOST_GROWTH_KIB, case + ": memory bounded (grew %d KiB)" % growth)
            search("1", "10", 9)
            check(text_of(result) == "3; 6; 9; ", case + ": the window answers a search")
            fill()
            result.queryEditableText().copyText(0, -1)
            got = clipboard_digest()
            check(got == whole, case + ": a copy of the whole answer comes whole (%d bytes)" % got[0])

        editable = result.queryEditableText()
        text = result.queryText()

        # Inserts at a negative offset are refused: the text stays whole.
        for position in (-1, INT_MIN):
            editable.insertText(position, "9", 1)
            check(unchanged_answer(), "InsertText(%d) leaves the text as it was" % position)
        editable.pasteText(-1)
        check(unchanged_answer(), "PasteText(-1) leaves the text as it was")
        # Deletes with a negative end other than -1 are refused; -1 is the end.
        editable.deleteText(5, -7)
        check(unchanged_answer(), "DeleteText(5, -7) leaves the text as it was")
        healthy("negative offsets")

        # A length beyond the text given: the text only, no NUL, nothing after.
        small = lower.queryEditableText()
        small.setTextContents("12")
        small.insertText(0, "7", 50)
        check(text_of(lower) == "712", "InsertText(0, '7', 50) inserts '7' only (got %r)" % text_of(lower))
        small.insertText(1, "345", 2)
        check(text_of(lower) == "73412", "InsertText(1, '345', 2) inserts '34' (got %r)" % text_of(lower))
        healthy("insert lengths")

        # Cut and copy are whole or nothing; a cut never deletes more than
        # reached the clipboard.
        editable.copyText(0, -1)
        check(clipboard_digest() == whole, "CopyText(0, -1) copies the whole answer")
        # A refused range copies nothing and leaves the clipboard as it was.
        editable.copyText(3, -5)
        check(clipboard_digest() == whole, "CopyText(3, -5) is refused: the clipboard keeps the whole answer")
        editable.cutText(0, -1)
        check(text.characterCount == 0, "CutText(0, -1) empties the field")
        check(clipboard_digest() == whole, "and the clipboard has all it took")
        healthy("cut and copy")

        # The extents of a range: its visible part's, from the first and
        # last characters in view, whatever the range's length.
        for start, end in ((0, 10_000_000), (whole[0] - 10_000_000, whole[0])):
            started = time.monotonic()
            extents = text.getRangeExtents(start, end, pyatspi.DESKTOP_COORDS)
            took = time.monotonic() - started
            print("GetRangeExtents(%d, %d): %.2f s" % (start, end, took), flush=True)
            visible = start == 0
            check((extents[2] > 0) == visible,
                  "GetRangeExtents(%d, %d) answers the visible part's rectangle %r" % (start, end, tuple(extents)))
        for x, y in ((INT_MAX, 0), (INT_MIN, 0), (0, INT_MIN), (INT_MAX, INT_MAX)):
            for coords in (pyatspi.DESKTOP_COORDS, pyatspi.WINDOW_COORDS):
                offset = text.getOffsetAtPoint(x, y, coords)
                check(offset == -1, "GetOffsetAtPoint(%d, %d, %d) is -1 (got %d)" % (x, y, coords, offset))
        healthy("extents and points")

        # Oversize messages: the program stays on the bus.
        for size in (70_000_000, 100_000_000):
            try:
                small.setTextContents("7" * size)
            except Exception as error:  # a refused or timed-out call is an answer too
                print("SetTextContents of %d bytes: %s" % (size, error), flush=True)
            found = wait_for(base.application, "the application on the bus after %d bytes" % size, 60)
            check(found is not None, "after SetTextContents of %d bytes the program is on the bus" % size)
            app = found
            lower, upper, result, button = base.form_controls(app)
            small = lower.queryEditableText()
            healthy("SetTextContents of %d bytes" % size)
    finally:
        base.stop(process)


if __name__ == "__main__":
    base.run(main)

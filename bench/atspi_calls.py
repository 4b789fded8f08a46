#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

"""Times of the window's accessibility calls with the whole answer in Edit3.

Fills the result field with the answer for 1..536870911 (1,931,489,636
characters) through AT-SPI, then makes each Text, EditableText and
Component call with each argument of the tests' table (0, -1, the end,
past the end, INT_MAX, reversed, empty, boxes of any size) ROUNDS times,
interleaved, and prints each call's median and worst reply. Then, while
bursts of the slowest calls are pending, clicks into Edit1 through the X
server and prints how long each click took to land (the caret-moved event
of Edit1), next to clicks with nothing pending; last, SIGTERM with calls
pending, and how long the program took to exit and with which status.
Prints figures, checks nothing. Run it as

    dbus-run-session -- xvfb-run -a -s "-screen 0 1024x768x24" \\
        /usr/bin/python3 bench/atspi_calls.py build/release/app/multiples [ROUNDS]
"""

import os
import signal
import statistics
import subprocess
import sys
import time

import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "system"))
import accessibility_test as base  # noqa: E402
import accessibility_text_test as text_test  # noqa: E402

from accessibility_test import wait_for, descendant, press  # noqa: E402
from accessibility_text_test import call, call_async, prop, a11y_bus, INT_MAX  # noqa: E402

UPPER = 536_870_911


def table(n):
    """(interface, method, signature, arguments) of every call timed."""
    rows = []
    for start, end in text_test.ranges_for(n):
        rows += [("Text", "GetText", "ii", (start, end)),
                 ("Text", "GetRangeExtents", "iiu", (start, end, 0)),
                 ("EditableText", "CopyText", "ii", (start, end))]
    for offset in text_test.offsets_for(n):
        rows += [("Text", "GetCharacterAtOffset", "i", (offset,)),
                 ("Text", "GetCharacterExtents", "iu", (offset, 0))]
        for boundary in (0, 1, 5):
            for method in ("GetTextAtOffset", "GetTextBeforeOffset", "GetTextAfterOffset"):
                rows.append(("Text", method, "iu", (offset, boundary)))
        rows += [("Text", "GetStringAtOffset", "iu", (offset, 3)),
                 ("Text", "GetAttributes", "i", (offset,)),
                 ("Text", "GetOffsetAtPoint", "iiu", (offset, offset, 0))]
    for box in ((-2**31, -2**31, INT_MAX, INT_MAX), (0, 0, INT_MAX, INT_MAX), (INT_MAX, INT_MAX, INT_MAX, INT_MAX)):
        rows.append(("Text", "GetBoundedRanges", "iiiiuuu", box + (0, 0, 0)))
    rows += [("Text", "GetNSelections", "", ()), ("Text", "GetSelection", "i", (0,)),
             ("Component", "GetExtents", "u", (0,)), ("Component", "Contains", "iiu", (INT_MAX, INT_MAX, 0)),
             ("Component", "GetAccessibleAtPoint", "iiu", (-2**31, INT_MAX, 0)),
             ("Component", "GetPosition", "u", (1,)), ("Component", "GetSize", "", ())]
    return rows


def click_landing(lower, pending):
    """Seconds from a click into Edit1 to its caret-moved event."""
    lower.queryEditableText().setTextContents("123456789")
    call(lower, "Text", "SetCaretOffset", "i", 0)
    events = []
    listener = lambda event: events.append(time.monotonic())  # noqa: E731
    pyatspi.Registry.registerEventListener(listener, "object:text-caret-moved")
    time.sleep(0.5)
    base.pump()
    x, y, w, h = call(lower, "Component", "GetExtents", "u", 0)[0]
    subprocess.run(["xdotool", "mousemove", str(x + w - 4), str(y + h // 2)], check=True)
    pending()
    started = time.monotonic()
    subprocess.run(["xdotool", "click", "1"], check=True)
    deadline = started + 30
    while not events and time.monotonic() < deadline:
        base.pump()
        time.sleep(0.002)
    pyatspi.Registry.deregisterEventListener(listener, "object:text-caret-moved")
    return (events[0] if events else float("inf")) - started


def main(program, rounds):
    process = base.start_program(program)
    try:
        app = wait_for(base.application, "the application")
        lower, upper, result, button = base.form_controls(app)
        n = 1_931_489_636

        def fill():
            lower.queryEditableText().setTextContents("1")
            upper.queryEditableText().setTextContents(str(UPPER))
            press(button)
            wait_for(lambda: prop(result, "CharacterCount") == n, "the whole answer", 240)
            call(result, "Text", "SetCaretOffset", "i", 0)

        fill()
        times = {}
        for _ in range(rounds):
            for interface, method, signature, args in table(n):
                call(result, interface, method, signature, *args)
                times.setdefault("%s.%s%r" % (interface, method, args), []).append(call.took)
        worst_of = {}
        for what, took in times.items():
            method = what.split("(")[0]
            worst_of[method] = max(worst_of.get(method, 0.0), max(took))
        print("%d rounds, the whole answer (%d characters) in Edit3; per call, its slowest argument:" % (rounds, n))
        print("  %-36s %10s" % ("call", "worst ms"))
        for method, worst in sorted(worst_of.items(), key=lambda item: -item[1]):
            print("  %-36s %10.2f" % (method, worst * 1000))
        slowest = sorted(times.items(), key=lambda item: -max(item[1]))[:8]
        print("  the slowest calls with their arguments (median / worst ms):")
        for what, took in slowest:
            print("    %-60s %8.2f %8.2f" % (what, statistics.median(took) * 1000, max(took) * 1000))
        # The cut of the whole answer, once (it empties the field).
        call(result, "EditableText", "CutText", "ii", 0, -1)
        print("  %-36s %10.2f" % ("EditableText.CutText(0, -1)", call.took * 1000))
        fill()

        def burst():
            for _ in range(50):
                call_async(result, "Text", "GetRangeExtents", "iiu", 0, -1, 0)
                call_async(result, "Text", "GetBoundedRanges", "iiiiuuu", -2**31, -2**31, INT_MAX, INT_MAX, 0, 0, 0)
                call_async(result, "Text", "GetText", "ii", 0, -1)
                call_async(result, "Text", "GetTextAtOffset", "iu", n // 2, 5)
            a11y_bus().flush_sync(None)

        for label, pending in (("nothing pending", lambda: None), ("200 slowest calls pending", burst)):
            landed = [click_landing(lower, pending) for _ in range(5)]
            print("click into Edit1 to its caret event, %s: median %.1f ms, worst %.1f ms"
                  % (label, statistics.median(landed) * 1000, max(landed) * 1000))
        time.sleep(5)  # the burst's replies come in; the field is not touched
        burst()
        started = time.monotonic()
        process.send_signal(signal.SIGTERM)
        status = process.wait(60)
        print("SIGTERM with 200 calls pending: exit status %d after %.0f ms" % (status, (time.monotonic() - started) * 1000))
    finally:
        if process.poll() is None:
            process.kill()
            process.wait(10)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 5)

#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

"""Measures a flood of AT-SPI calls on the whole answer: prints figures,
checks nothing.

Shows the answer for 1..536870911, then CLIENTS connections of their own
each send CALLS text calls without waiting for a reply (reading the
replies as they come), while a further client calls one at a time and
times each of its calls. Prints the further client's slowest and median
call, the program's resident memory before, at the end of the flood and
SETTLE seconds after. Run by hand inside a private D-Bus session under
Xvfb (it needs some 8 GB of memory):

    dbus-run-session -- xvfb-run -a -s "-screen 0 1024x768x24" \\
        /usr/bin/python3 tests/system/accessibility_flood.py build/release/app/multiples [CLIENTS [CALLS]]
"""

import os
import statistics
import sys
import threading
import time

from gi.repository import Gio, GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessibility_test as base  # noqa: E402  (the finding and waiting helpers)
from accessibility_test import wait_for  # noqa: E402
from accessibility_hostile_test import rss_kib  # noqa: E402
from accessibility_bus_test import a11y_address  # noqa: E402

UPPER = 536_870_911
ANSWER_CHARS = 1_931_489_636
SETTLE = 5.0
TEXT = "org.a11y.atspi.Text"


def connect(address):
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)


def flood_call(k):
    """The k-th call of a flooding client: texts of 100,000 characters,
    words, boxes."""
    at = (k * 7919) % ANSWER_CHARS
    kind = k % 4
    if kind == 0:
        return "GetText", GLib.Variant("(ii)", (at, at + 100_000))
    if kind == 1:
        return "GetTextAtOffset", GLib.Variant("(iu)", (at, 1))
    if kind == 2:
        return "GetCharacterExtents", GLib.Variant("(iu)", (k % 50, 0))
    return "GetRangeExtents", GLib.Variant("(iiu)", (0, -1, 0))


def main(program):
    clients = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    calls = int(sys.argv[3]) if len(sys.argv) > 3 else 10_000
    process = base.start_program(program)
    try:
        app = wait_for(base.application, "the application")
        lower, upper, result, button = base.form_controls(app)
        lower.queryEditableText().setTextContents("1")
        upper.queryEditableText().setTextContents(str(UPPER))
        base.press(button)
        wait_for(lambda: result.queryText().characterCount == ANSWER_CHARS, "the whole answer", 300)
        name, path = app.app.bus_name, result.path
        shown = base.program_pid(process.pid)
        address = a11y_address()
        time.sleep(SETTLE)
        before = rss_kib(shown)

        floods = [connect(address) for _ in range(clients)]
        late = connect(address)
        pending = [0]
        errors = {}

        def done(connection, outcome):
            pending[0] -= 1
            try:
                connection.call_finish(outcome)
            except GLib.Error as error:
                errors[error.message] = errors.get(error.message, 0) + 1

        # The further client: one call at a time from the flood's start to
        # its end, on a thread of its own.
        took = []
        over = threading.Event()

        def further():
            while not over.is_set():
                t = time.monotonic()
                late.call_sync(name, path, TEXT, "GetText", GLib.Variant("(ii)", (0, 10)), None,
                               Gio.DBusCallFlags.NONE, 600_000, None)
                took.append(time.monotonic() - t)

        started = time.monotonic()
        thread = threading.Thread(target=further)
        thread.start()
        for k in range(calls):
            for connection in floods:
                method, args = flood_call(k)
                connection.call(name, path, TEXT, method, args, None, Gio.DBusCallFlags.NONE, 600_000, None, done)
                pending[0] += 1
        for connection in floods:
            connection.flush_sync(None)
        sent = time.monotonic() - started
        context = GLib.MainContext.default()
        while pending[0] > 0:
            context.iteration(True)
        over.set()
        thread.join()
        flood_over = time.monotonic() - started
        at_end = rss_kib(shown)
        time.sleep(SETTLE)
        after = rss_kib(shown)
        print("%d clients x %d calls sent in %.1f s, all answered after %.1f s; errors: %r"
              % (clients, calls, sent, flood_over, errors))
        print("the further client: %d calls, slowest %.1f ms, median %.1f ms"
              % (len(took), max(took) * 1000, statistics.median(took) * 1000))
        print("resident memory: %.0f MiB before, %.0f MiB at the flood's end, %.0f MiB %.0f s after (%+.0f MiB)"
              % (before / 1024, at_end / 1024, after / 1024, SETTLE, (after - before) / 1024))
    finally:
        base.stop(process)


if __name__ == "__main__":
    main(sys.argv[1])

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
Xvfb, with an XDG_RUNTIME_DIR of its own (the accessibility bus's socket is
made there; it needs some 4 GB of memory):

    env XDG_RUNTIME_DIR=$(mktemp -d) dbus-run-session -- xvfb-run -a -s "-screen 0 1024x768x24" \\
        /usr/bin/python3 tests/system/accessibility_flood.py build/release/app/multiples [CLIENTS [CALLS [CHARS]]]

CHARS is the length of the texts the clients ask for (100,000 unless told).
"""

import os
import statistics
import select
import subprocess
import sys
import time

from gi.repository import Gio, GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

UPPER = 536_870_911
ANSWER_CHARS = 1_931_489_636
SETTLE = 5.0
TEXT = "org.a11y.atspi.Text"


def connect(address):
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)


TEXT_CHARS = 100_000


def flood_call(k):
    """The k-th call of a flooding client: texts of 100,000 characters,
    words, boxes."""
    at = (k * 7919) % ANSWER_CHARS
    kind = k % 4
    if kind == 0:
        return "GetText", GLib.Variant("(ii)", (at, at + TEXT_CHARS))
    if kind == 1:
        return "GetTextAtOffset", GLib.Variant("(iu)", (at, 1))
    if kind == 2:
        return "GetCharacterExtents", GLib.Variant("(iu)", (k % 50, 0))
    return "GetRangeExtents", GLib.Variant("(iiu)", (0, -1, 0))


def flood_client(address, name, path, calls):
    """Sends `calls` calls without waiting, reads the replies as they come;
    prints the errors it got once all are answered."""
    connection = connect(address)
    pending = [0]
    errors = {}

    def done(source, outcome):
        pending[0] -= 1
        try:
            source.call_finish(outcome)
        except GLib.Error as error:
            errors[error.message] = errors.get(error.message, 0) + 1

    print("connected", flush=True)
    sys.stdin.readline()
    for k in range(int(calls)):
        method, args = flood_call(k)
        connection.call(name, path, TEXT, method, args, None, Gio.DBusCallFlags.NONE, 600_000, None, done)
        pending[0] += 1
    connection.flush_sync(None)
    print("sent", flush=True)
    context = GLib.MainContext.default()
    while pending[0] > 0:
        context.iteration(True)
    print(repr(errors), flush=True)


def further_client(address, name, path):
    """Calls one at a time until told on stdin that the flood is over, then
    prints the seconds each call took."""
    late = connect(address)
    took = []
    print("calling", flush=True)
    while not select.select([sys.stdin], [], [], 0)[0]:
        t = time.monotonic()
        late.call_sync(name, path, TEXT, "GetText", GLib.Variant("(ii)", (0, 10)), None,
                       Gio.DBusCallFlags.NONE, 600_000, None)
        took.append(time.monotonic() - t)
    print(" ".join("%.6f" % t for t in took), flush=True)


def check_line(process, line):
    got = process.stdout.readline().strip()
    if got != line:
        raise AssertionError("a client said %r, not %r" % (got, line))


def main(program):
    # Only here: the clients' processes stay off pyatspi, whose listeners
    # would cost the bus a look at every message.
    import accessibility_test as base  # the finding and waiting helpers
    from accessibility_test import wait_for
    from accessibility_hostile_test import rss_kib
    from accessibility_bus_test import a11y_address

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

        # Each client in a process of its own, as the programs a person runs.
        me = [sys.executable, os.path.abspath(__file__)]
        chars = sys.argv[4] if len(sys.argv) > 4 else str(TEXT_CHARS)
        floods = [subprocess.Popen(me + ["--flood", address, name, path, str(calls), chars], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, text=True) for _ in range(clients)]
        for flood in floods:
            check_line(flood, "connected")
        further = subprocess.Popen(me + ["--further", address, name, path], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, text=True)
        check_line(further, "calling")
        started = time.monotonic()
        for flood in floods:
            flood.stdin.write("go\n")
            flood.stdin.flush()
        for flood in floods:
            check_line(flood, "sent")
        sent = time.monotonic() - started
        errors = [flood.communicate(timeout=1200)[0].strip() for flood in floods]
        took = [float(t) for t in further.communicate("over\n", timeout=60)[0].split()]
        flood_over = time.monotonic() - started
        at_end = rss_kib(shown)
        time.sleep(SETTLE)
        after = rss_kib(shown)
        print("%d clients x %d calls sent in %.1f s, all answered after %.1f s; errors: %r"
              % (clients, calls, sent, flood_over, errors))
        slow = [(round(sum(took[:i]), 1), round(t, 1)) for i, t in enumerate(took) if t > 0.1]
        print("calls over 100 ms (seconds into the flood, seconds taken): %r" % slow[:20])
        took.sort()
        print("the further client: %d calls, slowest %.1f ms, 99.9%% under %.1f ms, 99%% under %.1f ms, "
              "median %.1f ms, %d over 100 ms"
              % (len(took), took[-1] * 1000, took[int(len(took) * 0.999)] * 1000, took[int(len(took) * 0.99)] * 1000,
                 statistics.median(took) * 1000, sum(1 for t in took if t > 0.1)))
        print("resident memory: %.0f MiB before, %.0f MiB at the flood's end, %.0f MiB %.0f s after (%+.0f MiB)"
              % (before / 1024, at_end / 1024, after / 1024, SETTLE, (after - before) / 1024))
    finally:
        base.stop(process)


if __name__ == "__main__":
    if sys.argv[1] == "--flood":
        TEXT_CHARS = int(sys.argv[6])
        flood_client(*sys.argv[2:6])
    elif sys.argv[1] == "--further":
        further_client(*sys.argv[2:5])
    else:
        main(sys.argv[1])

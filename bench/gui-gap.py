#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

"""gui-gap.py PID STOP_FILE: the longest time the window went unanswered.

Asks the window of process PID (started with accessibility on, on the
session bus of the environment) for its result field's length over AT-SPI
in a loop, until STOP_FILE exists; prints the number of calls and the
longest time between the start of one call and its answer, in ms. Each call
runs in the window's event loop, so a window that waits for a reader shows
here as a long call.
"""

import os
import sys
import time

import pyatspi


def main(pid, stop):
    app = None
    deadline = time.monotonic() + 30
    while app is None and time.monotonic() < deadline:
        app = next((a for a in pyatspi.Registry.getDesktop(0)
                    if a is not None and a.get_process_id() == pid), None)
        time.sleep(0.05)
    if app is None:
        print("no window over AT-SPI", flush=True)
        return 1
    result = pyatspi.findDescendant(app, lambda a: a is not None and a.getRole() == pyatspi.ROLE_TEXT
                                    and a.name == "Результат:")
    text = result.queryText()
    calls, longest = 0, 0.0
    while not os.path.exists(stop):
        begin = time.monotonic()
        text.characterCount
        longest = max(longest, time.monotonic() - begin)
        calls += 1
        time.sleep(0.005)
    print("%d calls, longest %.0f ms" % (calls, longest * 1000), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1]), sys.argv[2]))

#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

"""Orca reads a field with an emoji and follows the caret across it.

Starts the window program and Orca (with a preferences folder and a home of
the test's own, speech off: what Orca would say is in its debug log), puts
"a😀b" into Edit1, clicks into it and moves the caret with the arrow keys
through the X server, as a person does: Orca must read the field whole, and
at each step the character the caret came to, the emoji as one. Run inside
a private D-Bus session under Xvfb:

    dbus-run-session -- xvfb-run -a /usr/bin/python3 accessibility_orca_test.py PATH/TO/multiples
"""

import os
import re
import subprocess
import sys
import tempfile
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessibility_test as base  # noqa: E402

from accessibility_test import check, wait_for, descendant  # noqa: E402
from accessibility_text_test import call, prop  # noqa: E402

SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)' ?\{")


def spoken(log):
    try:
        with open(log, encoding="utf-8", errors="replace") as lines:
            return [m.group(1) for m in map(SPOKEN.search, lines) if m]
    except FileNotFoundError:
        return []


def key(name):
    subprocess.run(["xdotool", "key", name], check=True, timeout=30)


def main(program):
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    env.pop("QT_QPA_PLATFORM", None)
    scratch = tempfile.TemporaryDirectory()
    log = os.path.join(scratch.name, "orca.log")
    process = subprocess.Popen([program], env=env)
    orca = None
    try:
        app = wait_for(base.application, "the application")
        frame = wait_for(lambda: descendant(app, pyatspi.ROLE_FRAME, "Form1"), "the window Form1")
        lower = descendant(frame, pyatspi.ROLE_TEXT, "Введите а:")
        lower.queryEditableText().setTextContents("a\U0001F600b")
        home = os.path.join(scratch.name, "home")
        os.makedirs(home)
        orca = subprocess.Popen(["orca", "-u", os.path.join(scratch.name, "prefs"), "--debug-file", log,
                                 "-d", "speech"], env=dict(os.environ, HOME=home),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: "Screen reader on." in open(log, encoding="utf-8", errors="replace").read()
                 if os.path.exists(log) else False, "Orca to start", 60)
        upper = descendant(frame, pyatspi.ROLE_TEXT, "Введите b:")

        def click(field):
            x, y, w, h = call(field, "Component", "GetExtents", "u", 0)[0]
            subprocess.run(["xdotool", "mousemove", str(x + 2), str(y + h // 2), "click", "1"], check=True,
                           timeout=30)

        # Into Edit2 and back into Edit1 until Orca, once it listens, reads
        # Edit1 as it gets the focus (polled for 2 s after each try).
        reading = ("Введите а: text.", "a\U0001F600b.")
        # What Orca may still say late of those tries: the fields as they
        # got the focus (Edit2 empty).
        late = reading + ("Введите b: text.", "blank")
        deadline = time.monotonic() + 60
        while reading[1] not in spoken(log) and time.monotonic() < deadline:
            click(upper)
            click(lower)
            attempt = time.monotonic() + 2
            while reading[1] not in spoken(log) and time.monotonic() < attempt:
                time.sleep(0.1)
        check(reading[1] in spoken(log), "Orca reads the field: a😀b")
        call(lower, "Text", "SetCaretOffset", "i", 0)
        # Each key, the caret offset it leads to in characters, and what
        # Orca says there.
        steps = (("Right", 1, "\U0001F600"), ("Right", 2, "b"), ("Left", 1, "\U0001F600"), ("Left", 0, "a"))
        for name, offset, said in steps:
            before = len(spoken(log))
            key(name)
            wait_for(lambda: prop(lower, "CaretOffset") == offset, "the caret at %d" % offset, 10)
            # Orca's log is written in blocks: what it said comes out with
            # what it says next, at the latest (a Shift, which it names). A
            # reading of the field from the last try above may come out
            # first.
            heard = wait_for(lambda: [said for said in spoken(log)[before:]
                                      if "shift" not in said and said not in late]
                             or (key("shift") and None), "Orca to speak", 30)
            check(heard[0] == said, "%s: Orca says %r at offset %d (said %r)" % (name, said, offset, heard))
    finally:
        for child in (orca, process):
            if child is not None and child.poll() is None:
                child.terminate()
                try:
                    child.wait(10)
                except subprocess.TimeoutExpired:
                    child.kill()
        scratch.cleanup()


if __name__ == "__main__":
    base.run(main)

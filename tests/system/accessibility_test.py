#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

"""Drives the window program from outside, as a screen reader would.

Starts `multiples` with accessibility on, finds it on the AT-SPI bus, fills
the bounds through the editable-text interface, presses the button through
its action, reads the answer through the text interface, and handles the
error box the same way. Run inside a private D-Bus session under Xvfb:

    dbus-run-session -- xvfb-run -a /usr/bin/python3 accessibility_test.py PATH/TO/multiples
"""

import os
import signal
import subprocess
import sys
import time
import traceback

import pyatspi
from gi.repository import GLib

TITLE = "multiples"
failures = []
passes = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    (passes if condition else failures).append(what)
    return condition


# Text-change events as a screen reader receives them: (kind, length, text).
text_events = []


def on_text_changed(event):
    text_events.append((event.type, event.detail2, event.any_data))


def pump():
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def wait_for(find, what, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        pump()
        try:
            found = find()
        except Exception:  # the tree changes while it is walked
            found = None
        if found:
            return found
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def program_pid(launcher):
    """The process that shows the window: the child of the launcher the
    program is started through (process id `launcher`)."""
    def child():
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open("/proc/%s/stat" % entry) as stat:
                        if int(stat.read().rsplit(")", 1)[1].split()[1]) == launcher:
                            return int(entry)
                except (OSError, ValueError, IndexError):
                    pass
        return None
    return wait_for(child, "the program's process")


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == TITLE:
            return app
    return None


def descendant(root, role, name=None):
    return pyatspi.findDescendant(
        root, lambda a: a is not None and a.getRole() == role and (name is None or a.name == name))


def text_of(accessible):
    text = accessible.queryText()
    return text.getText(0, text.characterCount)


def press(button):
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press") if "Press" in names else 0)


def multiples_text(first, last):
    return "".join(f"{n}; " for n in range(first, last + 1) if n > 0 and n % 3 == 0)


def alert_of(app):
    return descendant(app, pyatspi.ROLE_ALERT) or descendant(app, pyatspi.ROLE_DIALOG, TITLE)


def start_program(program):
    """The window program with accessibility on, on the session's display.
    Calls of seconds (a text of 100 MB set, the extents of a long range) wait
    for their answers: libatspi's default gives up after 0.8 s."""
    pyatspi.setTimeout(120_000, 120_000)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    env.pop("QT_QPA_PLATFORM", None)
    return subprocess.Popen([program], env=env)


def form_controls(app):
    """Form1's two bounds, its result field and its button, once it is up."""
    frame = wait_for(lambda: descendant(app, pyatspi.ROLE_FRAME, "Form1"), "the window Form1")
    return (descendant(frame, pyatspi.ROLE_TEXT, "Введите а:"), descendant(frame, pyatspi.ROLE_TEXT, "Введите b:"),
            descendant(frame, pyatspi.ROLE_TEXT, "Результат:"), descendant(frame, pyatspi.ROLE_PUSH_BUTTON, "Найти"))


def main(program):
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    env.pop("QT_QPA_PLATFORM", None)
    process = subprocess.Popen([program], env=env)
    try:
        app = wait_for(application, "the application named " + TITLE)
        check(True, "the application is found by its title " + TITLE)
        frame = wait_for(lambda: descendant(app, pyatspi.ROLE_FRAME, "Form1"), "the window Form1")
        check(True, "the window Form1 is found")
        lower = descendant(frame, pyatspi.ROLE_TEXT, "Введите а:")
        upper = descendant(frame, pyatspi.ROLE_TEXT, "Введите b:")
        result = descendant(frame, pyatspi.ROLE_TEXT, "Результат:")
        button = descendant(frame, pyatspi.ROLE_PUSH_BUTTON, "Найти")
        for accessible, what in ((lower, "Введите а:"), (upper, "Введите b:"),
                                 (result, "Результат:"), (button, "Найти")):
            check(accessible is not None, "found by name: " + what)
        if failures:
            return

        def search(a, b):
            lower.queryEditableText().setTextContents(a)
            upper.queryEditableText().setTextContents(b)
            press(button)

        search("1", "10")
        wait_for(lambda: text_of(result) == "3; 6; 9; ", "the answer for 1..10", 10)
        check(True, "1..10 answers 3; 6; 9; through the text interface")

        # A failure: the alert carries the title and the message; OK closes it.
        search("", "10")
        alert = wait_for(lambda: alert_of(app), "the error box")
        check(alert.name == TITLE, "the error box is captioned " + TITLE + " (got %r)" % alert.name)
        message = "'' is not a valid integer value."
        label = wait_for(lambda: descendant(alert, pyatspi.ROLE_LABEL, message), "the message in the error box", 5)
        check(label is not None, "the error box says: " + message)
        check(text_of(result) == "", "the result field is empty after the failure")
        press(wait_for(lambda: descendant(alert, pyatspi.ROLE_PUSH_BUTTON, "OK"), "the OK button", 5))
        wait_for(lambda: alert_of(app) is None, "the error box to close", 10)
        check(True, "OK closes the error box")

        # The window works again, with a large answer. No event carries it
        # whole: a screen reader reads it by ranges.
        pyatspi.Registry.registerEventListener(on_text_changed, "object:text-changed")
        search("1", "10000000")
        expected = len(multiples_text(1, 10_000_000))
        count = wait_for(lambda: result.queryText().characterCount == expected and expected, "the large answer", 60)
        check(count == expected, "1..10000000 reports %d characters" % expected)
        check(result.queryText().getText(0, 12) == "3; 6; 9; 12;", "its text starts right")
        tail = result.queryText().getText(expected - 9, expected)
        check(tail == "9999999; ", "its text ends right (got %r)" % tail)
        wait_for(lambda: any(kind.endswith("insert") for kind, _, _ in text_events), "the text-changed event", 10)
        longest = max(len(text or "") for _, _, text in text_events)
        check(longest <= 1024, "text-changed events carry at most 1024 characters (longest %d)" % longest)

        # Closed with a copy on the clipboard, the program serves it on
        # without a window, and leaves the bus: a screen reader listing the
        # applications must not wait on one that answers no more.
        serving = program_pid(process.pid)
        check(result.queryEditableText().copyText(0, 9), "the first multiples are copied")
        process.terminate()
        process.wait(10)
        check(os.path.exists("/proc/%d" % serving), "the program serves the copy after the close")
        wait_for(lambda: application() is None and all(app is None or app.name != "" for app in
                                                       pyatspi.Registry.getDesktop(0)),
                 "the program to leave the accessibility bus", 20)
        check(True, "after the close the program is off the accessibility bus")
        os.kill(serving, signal.SIGTERM)
    finally:
        stop(process)


def run(main):
    """Runs main(program) on the program named on the command line and exits
    with 1 when a check failed, a wait timed out or a call got no answer."""
    try:
        main(sys.argv[1])
    except Exception as error:  # a timeout, or a call that got no answer
        failures.append(str(error))
        print("FAIL " + str(error))
        traceback.print_exc()
    print("%d passed, %d failed" % (len(passes), len(failures)))
    sys.exit(1 if failures else 0)


def stop(process):
    """Ends the program started as `process`: a request first, then a kill."""
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()


if __name__ == "__main__":
    run(main)

#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

"""The window on Wayland beside readers of its clipboard, asked through AT-SPI.

Run by wayland-atspi-test.sh inside weston (X11 backend), a private D-Bus
session and XDG_RUNTIME_DIR. The answer for 1..3x10^7 is found through AT-SPI
and copied with the keys (the only input that carries a serial); after that
every question goes over AT-SPI, since wl-paste takes weston's keyboard focus
for a moment and keys typed later may miss the window.
- a reader through a non-blocking pipe (wl-paste with a library of the
  tests' own preloaded) reads whole;
- while `wl-paste | sleep` stalls, the window answers AT-SPI calls and
  finishes a second search before the stalled reader gives up, and a second
  reader reads whole meanwhile;
- a reader started before the program is asked to end (SIGTERM, which ends
  it as closing the window does) reads whole and the program ends with exit
  code 0, at once with no reader too; what a paste gets after it (from the
  process that serves the copy on) is printed.
Usage: wayland_atspi_test.py BUILD_DIR WORK_DIR
"""

import fcntl
import os
import struct
import subprocess
import sys
import termios
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessibility_test import check, descendant, failures, press, program_pid, text_of, wait_for  # noqa: E402

TITLE = "multiples"
STALL = 60  # seconds the stalled reader stalls: the bound for every answer meanwhile
# Under the sanitizers, the exit code LeakSanitizer gives a program it found
# leaking (set by the test's environment): on Wayland Qt's platform plugin
# leaves its input objects (xkbcommon's compose state, the proxies behind
# them) to the end, which is not the program's exit code to judge.
LEAKED = int(os.environ.get("MULTIPLES_LEAK_EXIT", "-1"))


def ended_well(code):
    if code == LEAKED:
        print("note: leaks reported at exit (see the program's log)", flush=True)
    return code in (0, LEAKED)


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "40", *names], check=True)


def list_types():
    return subprocess.run(["wl-paste", "--list-types"], capture_output=True, text=True, timeout=30).stdout.split()


def own_offer():
    types = list_types()
    return "UTF8_STRING" in types and "STRING" not in types


def read_whole(path, env=None, timeout=120):
    with open(path, "wb") as out:
        subprocess.run(["wl-paste", "--no-newline"], stdout=out, env=env, timeout=timeout, check=False)


def same(a, b):
    return subprocess.run(["cmp", "-s", a, b]).returncode == 0


def pipe_queued(pid):
    """Bytes waiting in the pipe that is the stdin of process pid."""
    fd = os.open("/proc/%d/fd/0" % pid, os.O_RDONLY | os.O_NONBLOCK)
    try:
        return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]
    finally:
        os.close(fd)


def window_box(work):
    """The window's box on weston's output: where Qt's window colour is."""
    shot = os.path.join(work, "window.png")
    subprocess.run(["import", "-window", os.environ["WESTON_OUTPUT"], shot], check=True)
    box = subprocess.run(["convert", shot, "-fill", "black", "+opaque", "#efefef", "-trim",
                          "-format", "%w %h %X %Y", "info:"], capture_output=True, text=True).stdout.split()
    return [int(v.lstrip("+")) for v in box] if len(box) == 4 else None


class App:
    def __init__(self, build, work):
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                   QT_QPA_PLATFORM="wayland")
        self.log = open(os.path.join(work, "app.log"), "ab")
        self.process = subprocess.Popen([os.path.join(build, "app", "multiples")], env=env,
                                        stdout=self.log, stderr=self.log)
        self.work = work
        self.shown = program_pid(self.process.pid)
        self.app = wait_for(self.find, "the application named " + TITLE, 30)
        frame = wait_for(lambda: descendant(self.app, pyatspi.ROLE_FRAME, "Form1"), "the window Form1", 30)
        self.lower = descendant(frame, pyatspi.ROLE_TEXT, "Введите а:")
        self.upper = descendant(frame, pyatspi.ROLE_TEXT, "Введите b:")
        self.result = descendant(frame, pyatspi.ROLE_TEXT, "Результат:")
        self.button = descendant(frame, pyatspi.ROLE_PUSH_BUTTON, "Найти")
        # Shown on weston's output, and taking keys: the window active (it
        # has the keyboard's focus) and the first bound focused in it.
        wait_for(lambda: (window_box(work) or [0])[0] >= 150, "the window on weston's output", 30)
        wait_for(lambda: frame.getState().contains(pyatspi.STATE_ACTIVE)
                 and self.lower.getState().contains(pyatspi.STATE_FOCUSED),
                 "the window active, its first bound focused", 30)

    def find(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == TITLE and app.get_process_id() == self.shown:
                return app
        return None

    def search(self, a, b):
        self.lower.queryEditableText().setTextContents(a)
        self.upper.queryEditableText().setTextContents(b)
        press(self.button)

    def copy_answer(self, a, b, length):
        """Finds a..b, waits for its length in the result field, copies it with the keys."""
        self.search(a, b)
        wait_for(lambda: self.result.queryText().characterCount == length, "the answer for %s..%s" % (a, b), 120)
        # The first bound has the focus: Tab to the second, the button and
        # the result field, which selects its whole text.
        keys("Tab", "Tab", "Tab", "ctrl+c")
        wait_for(own_offer, "the program's own offer of the copy", 60)

    def close(self):
        """Asks the program to end as closing its window does (SIGTERM
        takes the same way out). Clicks on the close button of Qt's
        decoration do not reliably reach it on weston's X11 backend."""
        self.process.terminate()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()


def main(build, work):
    answer = os.path.join(work, "answer")
    with open(answer, "wb") as out:
        subprocess.run([os.path.join(build, "cli", "multiples-cli"), "1", "30000000"], stdout=out, check=True)
    with open(answer, "r+b") as out:  # without the CLI's newline
        out.truncate(os.path.getsize(answer) - 1)
    length = os.path.getsize(answer)
    got = os.path.join(work, "got")

    app = App(build, work)
    try:
        app.copy_answer("1", "30000000", length)

        # A reader whose pipe's write end is non-blocking.
        read_whole(got, env=dict(os.environ, LD_PRELOAD=os.environ["NONBLOCKING_PIPE"]))
        check(same(answer, got), "a reader through a non-blocking pipe reads whole (%d of %d bytes)"
              % (os.path.getsize(got), length))

        # A stalled reader: wl-paste's pipe to sleep full, so its pipe from
        # the program fills too and stays full.
        stalled = subprocess.Popen(["bash", "-c", "wl-paste --no-newline | sleep %d" % STALL])
        sleeper = wait_for(lambda: next((int(p) for p in os.listdir("/proc") if p.isdigit()
                                         and open("/proc/%s/cmdline" % p, "rb").read() == b"sleep\0%d\0" % STALL
                                         and int(open("/proc/%s/stat" % p).read().split(")")[1].split()[1])
                                         == stalled.pid), None), "the stalled reader's sleep")
        wait_for(lambda: pipe_queued(sleeper) >= 65536, "the stalled reader's pipe to fill", 60)
        check(True, "a stalled reader holds its pipe full")
        # The window answers AT-SPI calls meanwhile: the longest wait for one
        # of 100 is printed, and each must come while the reader stalls.
        longest = 0.0
        for _ in range(100):
            start = time.monotonic()
            app.result.queryText().characterCount
            longest = max(longest, time.monotonic() - start)
        check(stalled.poll() is None, "100 AT-SPI calls are answered while the reader stalls (longest %.3f s)"
              % longest)
        app.search("1", "10")
        wait_for(lambda: text_of(app.result) == "3; 6; 9; ", "the second search's answer", STALL)
        check(stalled.poll() is None, "a second search's answer arrives while the reader still stalls")
        read_whole(got, timeout=STALL)
        check(same(answer, got) and stalled.poll() is None,
              "a second reader reads the copy whole while the reader still stalls")
        stalled.kill()
        subprocess.run(["pkill", "-P", str(stalled.pid)], check=False)
        stalled.wait()

        # The exit hand-over: a reader (1 MiB at a time, a pause after
        # each) has begun before the end and reads whole after it.
        reader = subprocess.Popen(
            ["bash", "-c", "wl-paste --no-newline | python3 -c '\n"
             "import sys, time\n"
             "out = open(sys.argv[1], \"wb\")\n"
             "while True:\n"
             "    chunk = sys.stdin.buffer.read(1 << 20)\n"
             "    if not chunk: break\n"
             "    out.write(chunk); out.flush(); time.sleep(0.01)\n' " + got])
        wait_for(lambda: os.path.exists(got) and os.path.getsize(got) > 0 and os.path.getsize(got) < length,
                 "the reader to begin", 30)
        app.close()
        code = app.process.wait(60)
        check(ended_well(code), "asked to end, the program ends (exit code %d)" % code)
        reader.wait(60)
        check(same(answer, got), "a reader begun before the end reads whole (%d of %d bytes)"
              % (os.path.getsize(got), length))
        read_whole(got, timeout=30)
        print("after the program ended, wl-paste reads %d of %d bytes from the process that serves it on%s"
              % (os.path.getsize(got), length, " (whole)" if same(answer, got) else ""), flush=True)
    finally:
        app.stop()

    # No reader: the request ends the program for its starter at once (60 s
    # allowed for load); a process of it serves the copy on.
    app = App(build, work)
    try:
        app.copy_answer("1", "30000000", length)
        app.close()
        start = time.monotonic()
        code = app.process.wait(60)
        check(ended_well(code), "with no reader, the program ends promptly (%.2f s, exit code %d)"
              % (time.monotonic() - start, code))
    finally:
        app.stop()


if __name__ == "__main__":
    try:
        main(sys.argv[1], sys.argv[2])
    except (AssertionError, subprocess.TimeoutExpired) as error:
        failures.append(str(error))
        print("FAIL " + str(error))
    if failures or LEAKED != -1:
        with open(os.path.join(sys.argv[2], "app.log"), "rb") as log:
            print("--- program\n" + b"".join(log.readlines()[-400:]).decode(errors="replace"))
    print("%d failed" % len(failures))
    sys.exit(1 if failures else 0)

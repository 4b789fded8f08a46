#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

"""The edits' Text and EditableText interfaces, call by call, through AT-SPI.

A table of calls × arguments (0, -1, the end, past the end, INT_MAX,
reversed, empty) on a short text, on a text with characters beyond the BMP
and on the whole answer 1..536870911 in the result field: every reply is
checked against a model of the text counted in characters (code points),
and so are the clipboard (another program's text stays there unless a
copy took something), the text after each edit, and the offsets of the
text-changed and caret-moved events; on the short texts, each character's
box against its neighbours' and each range's against its characters', and
a selection made leftwards (AddSelection(3, 1), SetSelection, Shift+Left
with xdotool where it is installed). Calls go over D-Bus as they are, so
that a reply of False is seen as such. Last, SIGTERM while calls on the
whole answer are pending ends the program with exit status 0. Times are
printed, never checked. Run inside a private D-Bus session under Xvfb:

    dbus-run-session -- xvfb-run -a /usr/bin/python3 accessibility_text_test.py PATH/TO/multiples
"""

import os
import shutil
import signal
import subprocess
import sys
import time

import pyatspi
from gi.repository import Gio, GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessibility_test as base  # noqa: E402  (the finding and waiting helpers)

from accessibility_test import check, wait_for, descendant, press  # noqa: E402

INT_MAX = 2**31 - 1
UPPER = 536_870_911
SENTINEL = "another program's text"
NONE_RECT = (-1, -1, 0, 0)


# ---- the whole answer, counted without building it -------------------------

def answer_groups(upper):
    """(first offset, first number, count, digits) of each run of numbers
    with the same number of digits."""
    groups = []
    offset = 0
    digits = 1
    while 10 ** (digits - 1) <= upper:
        low, high = 10 ** (digits - 1), min(10 ** digits - 1, upper)
        first = (low + 2) // 3 * 3
        count = high // 3 - (low - 1) // 3
        if count > 0:
            groups.append((offset, first, count, digits))
            offset += count * (digits + 2)
        digits += 1
    return groups, offset


class Answer:
    """The answer for 1..upper as a sliceable text."""

    def __init__(self, upper):
        self.groups, self.length = answer_groups(upper)

    def __len__(self):
        return self.length

    def __getitem__(self, key):
        if isinstance(key, int):
            return self[key:key + 1]
        start, stop, _ = key.indices(self.length)
        out = []
        at = start
        while at < stop:
            for offset, first, count, digits in self.groups:
                width = digits + 2
                if offset <= at < offset + count * width:
                    k = (at - offset) // width
                    entry = "%d; " % (first + 3 * k)
                    begin = at - (offset + k * width)
                    piece = entry[begin:begin + (stop - at)]
                    out.append(piece)
                    at += len(piece)
                    break
        return "".join(out)


# ---- D-Bus calls as they are ------------------------------------------------

_bus = None


def a11y_bus():
    global _bus
    if _bus is None:
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                  GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 5000, None)
        _bus = Gio.DBusConnection.new_for_address_sync(
            reply.unpack()[0],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
    return _bus


def call(accessible, interface, method, signature="", *args, timeout_ms=120_000):
    """The reply of `method` as a tuple; the seconds it took in `call.took`."""
    parameters = GLib.Variant("(%s)" % signature, args) if signature else None
    started = time.monotonic()
    reply = a11y_bus().call_sync(accessible.app.bus_name, accessible.path, "org.a11y.atspi." + interface, method,
                                 parameters, None, Gio.DBusCallFlags.NONE, timeout_ms, None)
    call.took = time.monotonic() - started
    return reply.unpack() if reply is not None else ()


def call_async(accessible, interface, method, signature, *args):
    """Sends a call and does not wait for its reply."""
    a11y_bus().call(accessible.app.bus_name, accessible.path, "org.a11y.atspi." + interface, method,
                    GLib.Variant("(%s)" % signature, args), None, Gio.DBusCallFlags.NONE, 120_000, None, None)


def prop(accessible, name):
    return a11y_bus().call_sync(
        accessible.app.bus_name, accessible.path, "org.freedesktop.DBus.Properties", "Get",
        GLib.Variant("(ss)", ("org.a11y.atspi.Text", name)), None, Gio.DBusCallFlags.NONE, 60_000,
        None).unpack()[0]


# ---- the clipboard as another program sees it -------------------------------

def set_clipboard(text):
    # xclip keeps serving it, in the background, until another program
    # takes the clipboard.
    subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=text.encode(), check=True, timeout=30)
    wait_for(lambda: clipboard() == text, "the clipboard to hold %r" % text)


def clipboard():
    read = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, timeout=60)
    return read.stdout.decode("utf-8", "replace") if read.returncode == 0 else None


# ---- the model of the calls -------------------------------------------------

def model_range(n, start, end):
    """A range as the edits take it: None when refused."""
    if start < 0 or end < -1:
        return None
    end = n if end == -1 else min(end, n)
    start = min(start, n)
    return start, max(start, end)


def model_position(n, offset):
    return None if offset < 0 else min(offset, n)


def ranges_for(n):
    return [(0, -1), (0, n), (1, n + 5), (1, 3), (0, INT_MAX), (2147483642, 2147483647), (2, 1), (1, 1),
            (n, n + 3), (-1, 2), (0, -2), (-5, -1)]


def offsets_for(n):
    return sorted({0, -1, 1, n - 1, n, n + 5, INT_MAX})


class Times:
    """The slowest reply of each call, printed at the end."""

    def __init__(self):
        self.worst = {}

    def note(self, what):
        self.worst[what] = max(self.worst.get(what, 0.0), call.took)

    def print(self, title):
        print("slowest replies, %s:" % title, flush=True)
        for what, took in sorted(self.worst.items(), key=lambda item: -item[1]):
            print("  %-22s %7.1f ms" % (what, took * 1000), flush=True)


def read_calls(field, text, what, times, visible_to):
    """Reads through every Text call of the table; `visible_to` is the
    offset up to which the text is in view."""
    n = len(text)
    count = prop(field, "CharacterCount")
    check(count == n, "%s: CharacterCount is %d characters (got %d)" % (what, n, count))
    for start, end in ranges_for(n):
        r = model_range(n, start, end)
        got = call(field, "Text", "GetText", "ii", start, end)[0]
        times.note("GetText")
        want = text[r[0]:min(r[1], r[0] + (1 << 20))] if r else ""
        check(got == want, "%s: GetText(%d, %d) gives %d characters as the model (got %d)"
              % (what, start, end, len(want), len(got)))
        extents = call(field, "Text", "GetRangeExtents", "iiu", start, end, 0)
        times.note("GetRangeExtents")
        in_view = r is not None and r[0] < min(r[1], visible_to)
        check((extents[2] > 0) == in_view and (in_view or tuple(extents) == NONE_RECT),
              "%s: GetRangeExtents(%d, %d) %s (got %r)"
              % (what, start, end, "covers the part in view" if in_view else "is none", tuple(extents)))
    for offset in offsets_for(n):
        at = model_position(n, offset)
        inside = at is not None and at < n
        code = call(field, "Text", "GetCharacterAtOffset", "i", offset)[0]
        times.note("GetCharacterAtOffset")
        check(code == (ord(text[at]) if inside else 0),
              "%s: GetCharacterAtOffset(%d) is U+%04X" % (what, offset, code))
        got = tuple(call(field, "Text", "GetTextAtOffset", "iu", offset, pyatspi.TEXT_BOUNDARY_CHAR))
        times.note("GetTextAtOffset")
        check(got == ((text[at], at, at + 1) if inside else ("", -1, -1)),
              "%s: GetTextAtOffset(%d, char) is %r" % (what, offset, got))
        got = tuple(call(field, "Text", "GetTextBeforeOffset", "iu", offset, pyatspi.TEXT_BOUNDARY_CHAR))
        times.note("GetTextBeforeOffset")
        want = (text[at - 1], at - 1, at) if at is not None and at > 0 else ("", -1, -1)
        check(got == want, "%s: GetTextBeforeOffset(%d, char) is %r (got %r)" % (what, offset, want, got))
        got = tuple(call(field, "Text", "GetTextAfterOffset", "iu", offset, pyatspi.TEXT_BOUNDARY_CHAR))
        times.note("GetTextAfterOffset")
        want = (text[at + 1], at + 1, at + 2) if at is not None and at + 1 < n else ("", -1, -1)
        check(got == want, "%s: GetTextAfterOffset(%d, char) is %r (got %r)" % (what, offset, want, got))
        got = tuple(call(field, "Text", "GetStringAtOffset", "iu", offset, 0))
        times.note("GetStringAtOffset")
        check(got == ((text[at], at, at + 1) if inside else ("", -1, -1)),
              "%s: GetStringAtOffset(%d, char) is %r" % (what, offset, got))
        extents = tuple(call(field, "Text", "GetCharacterExtents", "iu", offset, 0))
        times.note("GetCharacterExtents")
        shown = inside and at < visible_to
        check((extents[2] > 0) == shown and (shown or extents == NONE_RECT),
              "%s: GetCharacterExtents(%d) %s (got %r)" % (what, offset, "has a place" if shown else "is none", extents))
        for boundary in (pyatspi.TEXT_BOUNDARY_WORD_START, pyatspi.TEXT_BOUNDARY_LINE_START):
            line = call(field, "Text", "GetTextAtOffset", "iu", offset, boundary)
            times.note("GetTextAtOffset")
            check(len(line[0]) <= (1 << 20), "%s: GetTextAtOffset(%d, %d) is bounded" % (what, offset, boundary))
    for offset in offsets_for(n):
        at = model_position(n, offset)
        ok = call(field, "Text", "SetCaretOffset", "i", offset)[0]
        times.note("SetCaretOffset")
        caret = prop(field, "CaretOffset")
        check(ok == (at is not None) and (at is None or caret == at),
              "%s: SetCaretOffset(%d) answers %s, the caret at %d" % (what, offset, ok, caret))
    call(field, "Text", "SetCaretOffset", "i", 0)
    # A box over the whole screen and one far off it, in the largest
    # coordinates a client may give.
    for box, want in (((-2**31, -2**31, INT_MAX, INT_MAX), None), ((0, 0, INT_MAX, INT_MAX), True),
                      ((INT_MAX, INT_MAX, INT_MAX, INT_MAX), False)):
        ranges = call(field, "Text", "GetBoundedRanges", "iiiiuuu", *box, 0, 0, 0)[0]
        times.note("GetBoundedRanges")
        if want is None:
            continue
        got = [(s, e, t) for s, e, t, _ in ranges]
        wanted = [(0, visible_to, text[0:visible_to])] if want else []
        check(got == wanted, "%s: GetBoundedRanges%r gives %s (got %r)"
              % (what, box, "the text in view" if want else "nothing", [(s, e) for s, e, _ in got]))


def copy_calls(field, text, what, times, restore):
    """Copies and cuts of the table: the reply, the clipboard, the text."""
    n = len(text)
    for method in ("CopyText", "CutText"):
        for start, end in ranges_for(n):
            r = model_range(n, start, end)
            takes = r is not None and r[1] > r[0]
            if method == "CutText" and takes and n > 10_000:
                continue  # the whole answer is cut once, at the end
            if takes and r[1] - r[0] > 1000:
                continue  # not read back through xclip here
            set_clipboard(SENTINEL)
            ok = call(field, "EditableText", method, "ii", start, end)
            times.note(method)
            ok = ok[0] if ok else None
            check(ok == takes, "%s: %s(%d, %d) answers %s" % (what, method, start, end, takes))
            want = text[r[0]:r[1]] if takes else SENTINEL
            got = wait_for(lambda: clipboard() == want and want, "the clipboard after %s(%d, %d)"
                           % (method, start, end), 10) if takes else clipboard()
            check(got == want, "%s: after %s(%d, %d) the clipboard holds %r (got %r)"
                  % (what, method, start, end, want[:40], (got or "")[:40]))
            after = prop(field, "CharacterCount")
            cut = method == "CutText" and takes
            check(after == n - (r[1] - r[0] if cut else 0),
                  "%s: after %s(%d, %d) the text has %d characters" % (what, method, start, end, after))
            if cut:
                restore()


def edit_calls(field, text, what, events):
    """Inserts and deletes of the table, and their events, in characters."""
    n = len(text)
    editable = field.queryEditableText()
    for offset in offsets_for(n):
        editable.setTextContents(text)
        at = model_position(n, offset)
        del events[:]
        ok = call(field, "EditableText", "InsertText", "isi", offset, "\U0001F601x", 1)[0]
        want = text if at is None else text[:at] + "\U0001F601" + text[at:]
        got = call(field, "Text", "GetText", "ii", 0, -1)[0]
        check(ok == (at is not None) and got == want,
              "%s: InsertText(%d, '😁x', 1) answers %s and gives %r (got %r)" % (what, offset, at is not None, want, got))
        if at is not None:
            inserted = wait_for(lambda: [e for e in events if e[0] == "object:text-changed:insert"],
                                "the insert event", 10)
            check(inserted[-1][1:] == (at, 1, "\U0001F601"),
                  "%s: its text-changed event says insert at %d of 1 character (got %r)" % (what, at, inserted[-1][1:]))
    for start, end in ranges_for(n):
        editable.setTextContents(text)
        r = model_range(n, start, end)
        del events[:]
        ok = call(field, "EditableText", "DeleteText", "ii", start, end)[0]
        want = text if r is None else text[:r[0]] + text[r[1]:]
        got = call(field, "Text", "GetText", "ii", 0, -1)[0]
        check(ok == (r is not None) and got == want,
              "%s: DeleteText(%d, %d) answers %s and gives %r (got %r)" % (what, start, end, r is not None, want, got))
        if r is not None and r[1] > r[0]:
            removed = wait_for(lambda: [e for e in events if e[0] == "object:text-changed:delete"],
                               "the delete event", 10)
            check(removed[-1][1:3] == (r[0], r[1] - r[0]),
                  "%s: its event says delete at %d of %d characters (got %r)"
                  % (what, r[0], r[1] - r[0], removed[-1][1:3]))
    editable.setTextContents(text)
    del events[:]
    call(field, "Text", "SetCaretOffset", "i", n - 1)
    moved = wait_for(lambda: [e for e in events if e[0] == "object:text-caret-moved"], "the caret-moved event", 10)
    check(moved[-1][1] == n - 1, "%s: the caret-moved event says %d (got %d)" % (what, n - 1, moved[-1][1]))


def box_calls(field, text, what):
    """The boxes of a text in view: each character's ends where the next
    one's begins, and a range's box is the union of its characters'."""
    n = len(text)
    boxes = [tuple(call(field, "Text", "GetCharacterExtents", "iu", i, 0)) for i in range(n)]
    for i in range(n - 1):
        x, _, width, _ = boxes[i]
        check(width > 0 and x + width == boxes[i + 1][0],
              "%s: character %d's box %r ends where character %d's %r begins" % (what, i, boxes[i], i + 1, boxes[i + 1]))
    for start in range(n):
        for end in range(start + 1, n + 1):
            part = boxes[start:end]
            left, top = min(b[0] for b in part), min(b[1] for b in part)
            right, bottom = max(b[0] + b[2] for b in part), max(b[1] + b[3] for b in part)
            union = (left, top, right - left, bottom - top)
            got = tuple(call(field, "Text", "GetRangeExtents", "iiu", start, end, 0))
            check(got == union, "%s: GetRangeExtents(%d, %d) is its characters' union %r (got %r)"
                  % (what, start, end, union, got))


def selection_calls(field, window, what):
    """A selection made leftwards reads as (start, end), however it was made."""
    def by_keys():
        # The caret at 3, then two characters to the left with Shift held.
        call(field, "Component", "GrabFocus")
        subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=True, timeout=10)
        call(field, "Text", "SetCaretOffset", "i", 3)
        subprocess.run(["xdotool", "key", "shift+Left", "shift+Left"], check=True, timeout=10)

    ways = [("AddSelection(3, 1)", lambda: call(field, "Text", "AddSelection", "ii", 3, 1)),
            ("SetSelection(0, 3, 1)", lambda: call(field, "Text", "SetSelection", "iii", 0, 3, 1))]
    if window is not None:
        ways.append(("Shift+Left twice from 3", by_keys))
    else:
        print("no xdotool: the selection by keys is not tried", flush=True)
    for how, make in ways:
        call(field, "Text", "SetCaretOffset", "i", 0)
        make()
        got = wait_for(lambda: call(field, "Text", "GetNSelections")[0] == 1 and
                       tuple(call(field, "Text", "GetSelection", "i", 0)), "the selection by " + how, 10)
        check(got == (1, 3), "%s: after %s GetSelection(0) is (1, 3) (got %r)" % (what, how, got))


def form_window():
    """Form1's X window, for keys; none without xdotool."""
    if shutil.which("xdotool") is None:
        return None
    found = wait_for(lambda: subprocess.run(["xdotool", "search", "--name", "^Form1$"], capture_output=True,
                                            text=True, timeout=10).stdout.split(), "Form1's X window", 10)
    return int(found[0])


def main(program):
    process = base.start_program(program)
    try:
        app = wait_for(base.application, "the application")
        lower, upper, result, button = base.form_controls(app)

        events = []

        def on_event(event):
            events.append((event.type, event.detail1, event.detail2, event.any_data))

        pyatspi.Registry.registerEventListener(on_event, "object:text-changed", "object:text-caret-moved")

        for text, what in (("abc", "a short text"), ("a\U0001F600b\u20AC\U0001F601c", "a text beyond the BMP")):
            times = Times()
            lower.queryEditableText().setTextContents(text)
            read_calls(lower, text, what, times, len(text))
            box_calls(lower, text, what)
            selection_calls(lower, form_window(), what)
            copy_calls(lower, text, what, times, lambda: lower.queryEditableText().setTextContents(text))
            edit_calls(lower, text, what, events)

        # The error box reads as it shows: the NUL the bound holds is quoted
        # as a backslash and three octal digits, and the accessible texts
        # carry the whole message (a D-Bus string would end at a NUL).
        subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=b"1\x002", check=True, timeout=30)
        wait_for(lambda: clipboard() == "1\x002", "the clipboard to hold 1, NUL, 2")
        lower.queryEditableText().setTextContents("")
        call(lower, "EditableText", "PasteText", "i", 0)
        wait_for(lambda: prop(lower, "CharacterCount") == 3, "the pasted bound")
        upper.queryEditableText().setTextContents("10")
        press(button)
        alert = wait_for(lambda: base.alert_of(app), "the error box")
        shown = "'1\\0002' is not a valid integer value."
        label = wait_for(lambda: descendant(alert, pyatspi.ROLE_LABEL, shown), "the message's label", 10)
        check(label is not None, "the error box's message is named as painted: %r" % shown)
        check(alert.description == shown, "the error box is described as painted (got %r)" % alert.description)
        press(wait_for(lambda: descendant(alert, pyatspi.ROLE_PUSH_BUTTON, "OK"), "the OK button", 5))
        wait_for(lambda: base.alert_of(app) is None, "the error box to close", 10)

        # The whole answer, in the result field.
        answer = Answer(UPPER)
        check(len(answer) == 1_931_489_636, "the model's answer has 1931489636 characters")
        lower.queryEditableText().setTextContents("1")
        upper.queryEditableText().setTextContents(str(UPPER))
        press(button)
        wait_for(lambda: prop(result, "CharacterCount") == len(answer), "the whole answer", 240)
        call(result, "Text", "SetCaretOffset", "i", 0)
        # The characters in view, as the box of the whole screen finds them.
        ranges = call(result, "Text", "GetBoundedRanges", "iiiiuuu", 0, 0, INT_MAX, INT_MAX, 0, 0, 0)[0]
        visible_to = ranges[0][1] if ranges else 0
        check(0 < visible_to < 1000, "the answer's first %d characters are in view" % visible_to)
        times = Times()
        read_calls(result, answer, "the whole answer", times, visible_to)
        copy_calls(result, answer, "the whole answer", times, None)
        ok = call(result, "EditableText", "CutText", "ii", 0, -1)[0]
        times.note("CutText")
        check(ok and prop(result, "CharacterCount") == 0, "the whole answer: CutText(0, -1) takes all of it")
        times.print("the whole answer")

        # SIGTERM while calls are pending: the program ends, status 0.
        press(button)
        wait_for(lambda: prop(result, "CharacterCount") == len(answer), "the whole answer again", 240)
        # A flood: each call is short, all of them together are not (a few
        # seconds' work when answered in one go).
        for k in range(1000):
            call_async(result, "Text", "GetRangeExtents", "iiu", 0, -1, 0)
            call_async(result, "Text", "GetRangeExtents", "iiu", 2147483642, 2147483647, 0)
            call_async(result, "Text", "GetBoundedRanges", "iiiiuuu", -2**31, -2**31, INT_MAX, INT_MAX, 0, 0, 0)
            call_async(result, "Text", "GetTextAtOffset", "iu", k, 5) if k % 5 else call_async(
                result, "Text", "GetText", "ii", 0, -1)
        a11y_bus().flush_sync(None)
        started = time.monotonic()
        process.send_signal(signal.SIGTERM)
        status = process.wait(60)
        print("SIGTERM with calls pending: exit %d after %.2f s" % (status, time.monotonic() - started), flush=True)
        check(status == 0, "SIGTERM with calls pending ends the program with status 0 (got %d)" % status)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait(10)


if __name__ == "__main__":
    base.run(main)

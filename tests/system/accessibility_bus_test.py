#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

"""Every object the window program exports on the accessibility bus, as any
client may call it.

Finds every object (the accessible tree from the application's root, and
the nodes introspection names from /), then: `gdbus introspect` and `busctl
introspect` of each answer; a table of malformed calls (Properties calls
with fewer arguments, wrong types, unknown interfaces and properties, other
methods without their arguments or with others) gets a D-Bus error from
each object while the program lives on; and Properties.GetAll of each
interface gives what Properties.Get gives property by property. Run inside
a private D-Bus session under Xvfb:

    dbus-run-session -- xvfb-run -a /usr/bin/python3 accessibility_bus_test.py PATH/TO/multiples
"""

import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

from gi.repository import Gio, GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessibility_test as base  # noqa: E402  (the finding and waiting helpers)
from accessibility_test import check, wait_for  # noqa: E402

PROPERTIES = "org.freedesktop.DBus.Properties"
TREE = "/org/a11y/atspi/accessible/"
INVALID_ARGS = "org.freedesktop.DBus.Error.InvalidArgs"
# How long a tool may take for one object: a program that does not answer
# fails here, not at the test's timeout.
TOOL_TIMEOUT = 20

# Malformed calls: (interface, method, signature, arguments, the error it
# must be, or None for any D-Bus error). Each goes to every object.
MALFORMED = [
    (PROPERTIES, "GetAll", "", (), INVALID_ARGS),
    (PROPERTIES, "GetAll", "i", (7,), INVALID_ARGS),
    (PROPERTIES, "GetAll", "ss", ("org.a11y.atspi.Accessible", "Name"), INVALID_ARGS),
    (PROPERTIES, "GetAll", "s", ("com.example.Nothing",), None),
    (PROPERTIES, "Get", "", (), INVALID_ARGS),
    (PROPERTIES, "Get", "s", ("org.a11y.atspi.Accessible",), INVALID_ARGS),
    (PROPERTIES, "Get", "ii", (1, 2), INVALID_ARGS),
    (PROPERTIES, "Get", "sss", ("org.a11y.atspi.Accessible", "Name", "x"), INVALID_ARGS),
    (PROPERTIES, "Get", "ss", ("com.example.Nothing", "Name"), None),
    (PROPERTIES, "Get", "ss", ("org.a11y.atspi.Accessible", "NoSuchProperty"), None),
    (PROPERTIES, "Get", "ss", ("", ""), None),
    (PROPERTIES, "Get", "ss", ("org.a11y.atspi.Component", "AccessibleAtPoint"), None),
    (PROPERTIES, "Get", "ss", ("org.a11y.atspi.Text", "TextAtOffset"), None),
    (PROPERTIES, "Set", "ss", ("org.a11y.atspi.Accessible", "Name"), INVALID_ARGS),
    (PROPERTIES, "Set", "ssv", ("org.a11y.atspi.Accessible", "Name", GLib.Variant("s", "x")), None),
    (PROPERTIES, "Set", "ssv", ("com.example.Nothing", "Name", GLib.Variant("i", 1)), None),
    (PROPERTIES, "Set", "", (), INVALID_ARGS),
    (PROPERTIES, "Nothing", "", (), None),
    ("org.a11y.atspi.Accessible", "GetChildAtIndex", "", (), INVALID_ARGS),
    ("org.a11y.atspi.Accessible", "GetChildAtIndex", "s", ("0",), INVALID_ARGS),
    ("org.a11y.atspi.Accessible", "GetRole", "i", (1,), INVALID_ARGS),
    ("org.a11y.atspi.Accessible", "Nothing", "", (), None),
    ("org.a11y.atspi.Accessible", "Nothing", "i", (1,), None),
    ("org.a11y.atspi.Accessible", "GetInterfaces", "i", (1,), None),
    ("org.a11y.atspi.Component", "GetExtents", "", (), None),
    ("org.a11y.atspi.Component", "Contains", "ii", (1, 2), None),
    ("org.a11y.atspi.Action", "DoAction", "", (), None),
    ("org.a11y.atspi.Action", "GetName", "s", ("x",), None),
    ("org.a11y.atspi.Value", "SetCurrentValue", "", (), None),
    ("org.a11y.atspi.Application", "GetLocale", "", (), None),
    ("org.a11y.atspi.Text", "GetText", "", (), None),
    ("org.a11y.atspi.EditableText", "SetTextContents", "i", (1,), None),
    ("org.freedesktop.DBus.Introspectable", "Introspect", "s", ("x",), INVALID_ARGS),
    ("com.example.Nothing", "Nothing", "", (), None),
]


def a11y_address():
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                              GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


class Bus:
    def __init__(self, address, name):
        self.address = address
        self.name = name
        self.connection = Gio.DBusConnection.new_for_address_sync(
            address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)

    def call(self, path, interface, method, signature="", args=()):
        """The reply's values, or the D-Bus error's name."""
        parameters = GLib.Variant("(%s)" % signature, args) if signature else None
        try:
            reply = self.connection.call_sync(self.name, path, interface, method, parameters, None,
                                              Gio.DBusCallFlags.NONE, 10_000, None)
            return reply.unpack() if reply is not None else ()
        except GLib.Error as error:
            return Gio.DBusError.get_remote_error(error) or "(no D-Bus error: %s)" % error.message


def objects(bus):
    """Every object path: the accessible tree, and the nodes from /."""
    found = []

    def walk_tree(path):
        if path in found or len(found) > 500:
            return
        found.append(path)
        for _, child in bus.call(path, "org.a11y.atspi.Accessible", "GetChildren")[0]:
            if child.startswith(TREE):
                walk_tree(child)

    def walk_nodes(path):
        xml = bus.call(path, "org.freedesktop.DBus.Introspectable", "Introspect")
        if not isinstance(xml, tuple):
            return
        node = ElementTree.fromstring(xml[0])
        if node.find("interface") is not None and path not in found:
            found.append(path)
        for child in node.findall("node"):
            walk_nodes(path.rstrip("/") + "/" + child.get("name"))

    walk_tree(TREE + "root")
    walk_nodes("/")
    return found


def declared(bus, path):
    """{interface: [(property, access)]} as the object introspects itself."""
    node = ElementTree.fromstring(bus.call(path, "org.freedesktop.DBus.Introspectable", "Introspect")[0])
    return {i.get("name"): [(p.get("name"), p.get("access")) for p in i.findall("property")]
            for i in node.findall("interface")}


def main(program):
    process = base.start_program(program)
    try:
        app = wait_for(base.application, "the application")
        base.form_controls(app)
        bus = Bus(a11y_address(), app.app.bus_name)
        paths = objects(bus)
        print("objects: %s" % ", ".join(paths), flush=True)
        check(len([p for p in paths if p.startswith(TREE)]) >= 10,
              "the window's objects are found: %d of them" % len(paths))

        def alive(what):
            return check(process.poll() is None, what + ": the program lives")

        # Introspection by the tools a person runs.
        for path in paths:
            for tool in (["gdbus", "introspect", "--address", bus.address, "--dest", bus.name, "--object-path", path],
                         ["busctl", "--address=" + bus.address, "introspect", bus.name, path]):
                try:
                    done = subprocess.run(tool, capture_output=True, text=True, timeout=TOOL_TIMEOUT)
                    answered = done.returncode == 0 and "interface" in done.stdout
                except subprocess.TimeoutExpired:
                    answered = False
                check(answered, "%s introspect %s answers" % (tool[0], path))
                if not alive("%s introspect %s" % (tool[0], path)):
                    return

        # Malformed calls: an error from each object.
        for path in paths:
            for interface, method, signature, args, error in MALFORMED:
                got = bus.call(path, interface, method, signature, args)
                what = "%s %s.%s(%s)" % (path, interface, method, signature)
                # The bridge's objects say what is wrong; the connection's
                # own nodes above them have nothing to call.
                exact = error if path.startswith(TREE) else None
                check(isinstance(got, str) and got.startswith("org.") and (exact is None or got == exact),
                      "%s is refused with %s (got %r)" % (what, exact or "an error", got))
                if not alive(what):
                    return

        # GetAll of each interface is Get of each of its properties.
        for path in paths:
            for interface, properties in declared(bus, path).items():
                if not properties or interface == PROPERTIES:
                    continue
                got = bus.call(path, PROPERTIES, "GetAll", "s", (interface,))
                check(isinstance(got, tuple), "%s GetAll(%s) answers (got %r)" % (path, interface, got))
                if not isinstance(got, tuple):
                    continue
                each = {}
                for name, access in properties:
                    value = bus.call(path, PROPERTIES, "Get", "ss", (interface, name))
                    if isinstance(value, tuple):
                        each[name] = value[0]
                # A property the bridge answers alone is in GetAll, the same,
                # but the application's parent, the registry's object.
                if path == TREE + "root" and interface == "org.a11y.atspi.Accessible":
                    each.pop("Parent", None)
                check(got[0] == each, "%s GetAll(%s) is %r (got %r)" % (path, interface, each, got[0]))
        alive("every GetAll")
    finally:
        base.stop(process)


if __name__ == "__main__":
    base.run(main)

// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// A hostile X client for the tests, over xcb: does to the owner of the
// clipboard what no reader should, and reports what came back.
//
//   hostile-selection-client messages
//       sends the owner's window every ClientMessage a program could use to
//       command its own owner (any type, the names of the old stop and wake
//       requests among them, with any data).
//   hostile-selection-client multiple PAIRS TARGET
//       asks in one MULTIPLE request for PAIRS conversions of TARGET, each
//       into a property of its own; prints "ACCEPTED REFUSED" (the pairs
//       the reply kept, and those whose property it replaced by None), or
//       "refused" when the whole request was. Takes no step of what came.
//   hostile-selection-client flood COUNT TARGET
//       creates COUNT windows and sends the owner's window a forged
//       SelectionRequest from each (an incremental transfer to start), then
//       reads nothing; prints "sent" and stays until killed, so that the
//       windows stay.

#include "support/XcbClient.h"

#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace test_support;

int Messages(xcb_window_t owner)
{
    const std::vector<std::string> types = {"_MULTIPLES_STOP", "_MULTIPLES_WAKE", "WM_PROTOCOLS", "CLIPBOARD"};
    for (const std::string& type : types)
        for (std::uint32_t data = 0; data < 8; ++data) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = owner;
            message.type = Atom(type);
            message.data.data32[0] = data;
            message.data.data32[1] = ~data;
            SendTo(owner, message);
        }
    xcb_flush(connection);
    return 0;
}

int Multiple(xcb_atom_t selection, std::size_t pairs, const std::string& target)
{
    const xcb_window_t window = NewWindow(XCB_EVENT_MASK_PROPERTY_CHANGE);
    std::vector<xcb_atom_t> values;
    const xcb_atom_t targetAtom = Atom(target);
    for (std::size_t i = 0; i < pairs; ++i) {
        values.push_back(targetAtom);
        values.push_back(Atom("_HOSTILE_" + std::to_string(i)));
    }
    const xcb_atom_t property = Atom("_HOSTILE_MULTIPLE");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, Atom("ATOM_PAIR"), 32,
                        static_cast<std::uint32_t>(values.size()), values.data());
    xcb_convert_selection(connection, window, selection, Atom("MULTIPLE"), property, XCB_CURRENT_TIME);
    xcb_flush(connection);
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const int type = event->response_type & 0x7F;
        if (type != XCB_SELECTION_NOTIFY) {
            std::free(event);
            continue;
        }
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
        if (notify->property == XCB_ATOM_NONE) {
            std::puts("refused");
            std::free(event);
            return 0;
        }
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 1, window, notify->property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
            nullptr);
        std::size_t accepted = 0;
        std::size_t refused = 0;
        if (reply != nullptr) {
            const auto* back = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            const std::size_t count = static_cast<std::size_t>(xcb_get_property_value_length(reply)) / 8;
            for (std::size_t i = 0; i < count; ++i) {
                if (back[2 * i + 1] == XCB_ATOM_NONE) {
                    ++refused;
                } else {
                    ++accepted;
                }
            }
            // Pairs missing from the reply count as refused, silently.
            refused += pairs - std::min(pairs, count);
        }
        std::free(reply);
        std::free(event);
        std::printf("%zu %zu\n", accepted, refused);
        xcb_flush(connection);
        return 0;
    }
    return 1;
}

int Flood(xcb_atom_t selection, xcb_window_t owner, std::size_t count, const std::string& target)
{
    const xcb_atom_t targetAtom = Atom(target);
    const xcb_atom_t property = Atom("_HOSTILE_FLOOD");
    for (std::size_t i = 0; i < count; ++i) {
        const xcb_window_t window = NewWindow(0);
        xcb_selection_request_event_t request{};
        request.response_type = XCB_SELECTION_REQUEST;
        request.time = XCB_CURRENT_TIME;
        request.owner = owner;
        request.requestor = window;
        request.selection = selection;
        request.target = targetAtom;
        request.property = property;
        SendTo(owner, request);
    }
    xcb_flush(connection);
    // Sent once the server has taken them all.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    std::puts("sent");
    std::fflush(stdout);
    for (;;)
        pause();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: hostile-selection-client messages | multiple PAIRS TARGET | flood COUNT TARGET\n", stderr);
        return 64;
    }
    if (!Connect("hostile-selection-client"))
        return 64;
    const xcb_atom_t clipboard = Atom("CLIPBOARD");
    const xcb_window_t owner = OwnerOf(clipboard);
    if (owner == XCB_WINDOW_NONE) {
        std::fputs("hostile-selection-client: the clipboard has no owner\n", stderr);
        return 1;
    }
    const std::string mode = argv[1];
    int status = 64;
    if (mode == "messages") {
        status = Messages(owner);
        if (const xcb_window_t primary = OwnerOf(XCB_ATOM_PRIMARY); primary != XCB_WINDOW_NONE && primary != owner)
            Messages(primary);
    } else if (mode == "multiple" && argc == 4) {
        status = Multiple(clipboard, std::strtoul(argv[2], nullptr, 10), argv[3]);
    } else if (mode == "flood" && argc == 4) {
        status = Flood(clipboard, owner, std::strtoul(argv[2], nullptr, 10), argv[3]);
    }
    xcb_disconnect(connection);
    return status;
}

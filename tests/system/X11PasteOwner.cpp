// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// An X11 owner of the clipboard for the tests that answers pastes as a
// hostile or slow program would:
//
//   x11-paste-owner silent
//       owns CLIPBOARD and never answers a request
//   x11-paste-owner trickle TEXT MS
//       answers each request for UTF8_STRING with an incremental transfer
//       (INCR) of TEXT, a byte a step, each step MS milliseconds after the
//       reader asked for it; refuses every other target
//
// Prints "owned" once it owns the clipboard, and stays until killed or
// until another program takes the clipboard.

#include "support/XcbClient.h"

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::connection;

// A transfer under way: the reader's window and property, the bytes sent.
struct Transfer {
    xcb_window_t Window;
    xcb_atom_t Property;
    std::size_t Sent = 0;
};

void Notify(const xcb_selection_request_event_t& request, xcb_atom_t property)
{
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    test_support::SendTo(request.requestor, notify);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc >= 2 ? argv[1] : "";
    if (!((mode == "silent" && argc == 2) || (mode == "trickle" && argc == 4))) {
        std::fprintf(stderr, "usage: x11-paste-owner silent | trickle TEXT MS\n");
        return 2;
    }
    const std::string text = mode == "trickle" ? argv[2] : "";
    const auto step = std::chrono::milliseconds(mode == "trickle" ? std::strtol(argv[3], nullptr, 10) : 0);
    if (!test_support::Connect("x11-paste-owner"))
        return 1;
    const xcb_atom_t clipboard = test_support::Atom("CLIPBOARD");
    const xcb_atom_t utf8 = test_support::Atom("UTF8_STRING");
    const xcb_atom_t incr = test_support::Atom("INCR");
    const xcb_window_t window = test_support::NewWindow(XCB_EVENT_MASK_PROPERTY_CHANGE);
    xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
    if (test_support::OwnerOf(clipboard) != window) {
        std::fprintf(stderr, "x11-paste-owner: the clipboard could not be owned\n");
        return 1;
    }
    std::printf("owned\n");
    std::fflush(stdout);
    std::vector<Transfer> transfers;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        switch (event->response_type & 0x7F) {
        case XCB_SELECTION_CLEAR:
            return 0;
        case XCB_SELECTION_REQUEST: {
            const auto& request = *reinterpret_cast<const xcb_selection_request_event_t*>(event);
            if (mode == "silent")
                break;
            if (request.target != utf8 || request.property == XCB_ATOM_NONE) {
                Notify(request, XCB_ATOM_NONE);
                break;
            }
            // The readers' windows tell when a step was taken.
            const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(connection, request.requestor, XCB_CW_EVENT_MASK, &events);
            const auto size = static_cast<std::uint32_t>(text.size());
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property, incr, 32, 1,
                                &size);
            Notify(request, request.property);
            transfers.push_back(Transfer{request.requestor, request.property});
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto& notify = *reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notify.state != XCB_PROPERTY_DELETE)
                break;
            for (auto each = transfers.begin(); each != transfers.end(); ++each) {
                if (each->Window != notify.window || each->Property != notify.atom)
                    continue;
                // The reader took a step: the next one, a byte, after a while;
                // an empty one ends the transfer.
                std::this_thread::sleep_for(step);
                const bool last = each->Sent == text.size();
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, each->Window, each->Property, utf8, 8,
                                    last ? 0 : 1, text.data() + each->Sent);
                if (last)
                    transfers.erase(each);
                else
                    ++each->Sent;
                break;
            }
            break;
        }
        default:
            break;
        }
        std::free(event);
        xcb_flush(connection);
    }
    return 0;
}

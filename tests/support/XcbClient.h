// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// What the tests' own X clients share, over xcb: their one connection to the
// display, atoms by name, the owner of a selection, input-only windows of
// their own, and events sent as the 32 bytes the protocol carries.

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace test_support {

// The client's connection, made by Connect().
inline xcb_connection_t* connection = nullptr;

// Connects to $DISPLAY; false, said on standard error as "PROGRAM: no
// display", when that fails.
inline bool Connect(const char* program)
{
    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) == 0)
        return true;
    std::fprintf(stderr, "%s: no display\n", program);
    return false;
}

inline xcb_atom_t Atom(const std::string& name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The window that owns `selection`, or none.
inline xcb_window_t OwnerOf(xcb_atom_t selection)
{
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const xcb_window_t owner = reply != nullptr ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
    std::free(reply);
    return owner;
}

// An unmapped input-only window of 1 x 1 pixels that gets `events`.
inline xcb_window_t NewWindow(std::uint32_t events)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    return window;
}

// Sends `event` to `window`, as the 32 bytes of an event whatever its
// structure's size. Not flushed.
template <class Event>
void SendTo(xcb_window_t window, const Event& event)
{
    char bytes[32] = {};
    std::memcpy(bytes, &event, std::min(sizeof event, sizeof bytes));
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, bytes);
}

} // namespace test_support

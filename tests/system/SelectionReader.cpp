// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// A selection reader for the tests, over xcb: asks the owner of a selection
// for one or more targets at once, each into its own property of one window
// (or in one MULTIPLE request), follows incremental transfers, and can
// misbehave on purpose: vanish or stall in the middle of a transfer.
//
//   selection-reader [-s clipboard|primary|NAME] [-o PREFIX] [--multiple]
//                    [--vanish-after BYTES] [--stall-after BYTES [--stall-for SECONDS]]
//                    TARGET...
//   selection-reader -s NAME --owned   (exit status 0 when the selection has an owner)
//
// The data of target i go to PREFIX.i (to standard output without -o):
// bytes as they come, atoms (TARGETS) by name one a line, integers
// (TIMESTAMP, TARGET_SIZES) in decimal one a line. Exit status: 0 when every
// target came whole, 1 when the owner refused one (it is named on standard
// error), 2 when nothing came for 5 s (a transfer the owner gave up).

#include <xcb/xcb.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace {

xcb_connection_t* connection = nullptr;

xcb_atom_t Atom(const std::string& name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

std::string NameOf(xcb_atom_t atom)
{
    xcb_get_atom_name_reply_t* reply =
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr);
    std::string name = reply != nullptr ? std::string(xcb_get_atom_name_name(reply),
                                                      static_cast<std::size_t>(xcb_get_atom_name_name_length(reply)))
                                        : "?";
    std::free(reply);
    return name;
}

struct Read {
    std::string Target;
    xcb_atom_t Property = XCB_ATOM_NONE;
    FILE* Out = nullptr;
    bool Incremental = false;
    bool Done = false;
};

// Reads and deletes `property`; writes its data to `read.Out`. Returns the
// bytes of data, or -1 when the property is INCR (a transfer starts).
long Take(Read& read, xcb_window_t window, xcb_atom_t incr)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 1, window, read.Property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
        nullptr);
    if (reply == nullptr)
        return 0;
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply));
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply));
    long taken = static_cast<long>(length);
    if (reply->type == incr) {
        taken = -1;
    } else if (reply->type == XCB_ATOM_ATOM || reply->format == 32) {
        for (std::size_t i = 0; i + 4 <= length; i += 4) {
            std::uint32_t value = 0;
            std::memcpy(&value, data + i, 4);
            if (reply->type == XCB_ATOM_ATOM)
                std::fprintf(read.Out, "%s\n", NameOf(value).c_str());
            else
                std::fprintf(read.Out, "%u\n", value);
        }
    } else {
        std::fwrite(data, 1, length, read.Out);
    }
    std::free(reply);
    xcb_flush(connection);
    return taken;
}

} // namespace

int main(int argc, char** argv)
{
    std::string selection = "CLIPBOARD";
    std::string prefix;
    bool multiple = false;
    bool owned = false;
    long vanishAfter = -1;
    long stallAfter = -1;
    int stallFor = -1;
    std::vector<Read> reads;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        if (arg == "-s" && more)
        {
            const std::string name = argv[++i];
            selection = name == "primary" ? "PRIMARY" : name == "clipboard" ? "CLIPBOARD" : name;
        }
        else if (arg == "-o" && more)
            prefix = argv[++i];
        else if (arg == "--owned")
            owned = true;
        else if (arg == "--multiple")
            multiple = true;
        else if (arg == "--vanish-after" && more)
            vanishAfter = std::atol(argv[++i]);
        else if (arg == "--stall-after" && more)
            stallAfter = std::atol(argv[++i]);
        else if (arg == "--stall-for" && more)
            stallFor = std::atoi(argv[++i]);
        else
            reads.push_back({arg});
    }
    if (reads.empty() && !owned) {
        std::fputs("usage: selection-reader [options] TARGET...\n", stderr);
        return 64;
    }
    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fputs("selection-reader: no display\n", stderr);
        return 64;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t selectionAtom = Atom(selection);
    if (owned) {
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selectionAtom), nullptr);
        const bool has = reply != nullptr && reply->owner != XCB_WINDOW_NONE;
        std::free(reply);
        return has ? 0 : 1;
    }
    const xcb_atom_t incr = Atom("INCR");
    for (std::size_t i = 0; i < reads.size(); ++i) {
        reads[i].Property = Atom("_READER_" + std::to_string(i));
        const std::string name = prefix.empty() ? "" : prefix + "." + std::to_string(i);
        reads[i].Out = prefix.empty() ? stdout : std::fopen(name.c_str(), "wb");
        if (reads[i].Out == nullptr) {
            std::perror(name.c_str());
            return 64;
        }
    }
    if (multiple) {
        std::vector<xcb_atom_t> pairs;
        for (const Read& read : reads) {
            pairs.push_back(Atom(read.Target));
            pairs.push_back(read.Property);
        }
        const xcb_atom_t property = Atom("_READER_MULTIPLE");
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, Atom("ATOM_PAIR"), 32,
                            static_cast<std::uint32_t>(pairs.size()), pairs.data());
        xcb_convert_selection(connection, window, selectionAtom, Atom("MULTIPLE"), property, XCB_CURRENT_TIME);
    } else {
        for (const Read& read : reads)
            xcb_convert_selection(connection, window, selectionAtom, Atom(read.Target), read.Property,
                                  XCB_CURRENT_TIME);
    }
    xcb_flush(connection);

    long received = 0;
    int status = 0;
    std::size_t open = reads.size();
    const int fd = xcb_get_file_descriptor(connection);
    while (open > 0) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection);
        if (event == nullptr) {
            if (xcb_connection_has_error(connection) != 0)
                return 2;
            pollfd wait{fd, POLLIN, 0};
            if (poll(&wait, 1, 5000) == 0) {
                std::fputs("selection-reader: nothing came for 5 s\n", stderr);
                return 2;
            }
            continue;
        }
        const int type = event->response_type & 0x7F;
        if (type == XCB_SELECTION_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
            if (multiple) {
                // The pairs come back with None for each conversion refused.
                xcb_get_property_reply_t* reply = xcb_get_property_reply(
                    connection,
                    xcb_get_property(connection, 1, window, notify->property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                    nullptr);
                const auto* pairs = reply != nullptr && notify->property != XCB_ATOM_NONE
                                        ? static_cast<const xcb_atom_t*>(xcb_get_property_value(reply))
                                        : nullptr;
                const int count = pairs != nullptr ? xcb_get_property_value_length(reply) / 8 : 0;
                for (std::size_t i = 0; i < reads.size(); ++i) {
                    if (static_cast<int>(i) < count && pairs[2 * i + 1] != XCB_ATOM_NONE) {
                        const long taken = Take(reads[i], window, incr);
                        reads[i].Incremental = taken < 0;
                        reads[i].Done = taken >= 0;
                    } else {
                        std::fprintf(stderr, "selection-reader: %s refused\n", reads[i].Target.c_str());
                        status = 1;
                        reads[i].Done = true;
                    }
                    open -= reads[i].Done ? 1U : 0U;
                }
                std::free(reply);
            } else {
                for (Read& read : reads) {
                    const bool mine = notify->property == XCB_ATOM_NONE ? Atom(read.Target) == notify->target
                                                                         : notify->property == read.Property;
                    if (read.Done || read.Incremental || !mine)
                        continue;
                    if (notify->property == XCB_ATOM_NONE) {
                        std::fprintf(stderr, "selection-reader: %s refused\n", read.Target.c_str());
                        status = 1;
                        read.Done = true;
                    } else {
                        const long taken = Take(read, window, incr);
                        read.Incremental = taken < 0;
                        read.Done = taken >= 0;
                    }
                    open -= read.Done ? 1U : 0U;
                    break;
                }
            }
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            for (Read& read : reads) {
                if (!read.Incremental || read.Done || notify->atom != read.Property ||
                    notify->state != XCB_PROPERTY_NEW_VALUE)
                    continue;
                if (stallAfter >= 0 && received >= stallAfter) {
                    // Stops taking part; with --stall-for, takes part again later.
                    if (stallFor < 0)
                        for (;;)
                            pause();
                    std::this_thread::sleep_for(std::chrono::seconds(stallFor));
                    stallAfter = -1;
                }
                const long taken = Take(read, window, incr);
                received += taken;
                if (taken == 0) {
                    read.Done = true;
                    --open;
                }
                if (vanishAfter >= 0 && received >= vanishAfter)
                    _exit(0);  // no goodbye: the window goes with the connection
            }
        }
        std::free(event);
    }
    for (Read& read : reads)
        if (read.Out != stdout)
            std::fclose(read.Out);
    std::fflush(stdout);
    xcb_disconnect(connection);
    return status;
}

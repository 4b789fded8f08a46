// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// A selection reader for the tests, over xcb: asks the owner of a selection
// for one or more targets at once, each into its own property of one window
// (or in one MULTIPLE request), follows incremental transfers, and can
// misbehave on purpose: vanish or stall in the middle of a transfer, or ask
// again on the same property before a transfer ends. It can also stand in
// for a clipboard manager.
//
//   selection-reader [-s clipboard|primary|NAME] [-o PREFIX] [--multiple]
//                    [--vanish-after BYTES] [--stall-after BYTES [--stall-for SECONDS]]
//                    [--again-after BYTES] [--incremental]
//                    TARGET...
//   selection-reader -s NAME --owned   (exit status 0 when the selection has an owner)
//   selection-reader --manage -o PREFIX
//   selection-reader --manage --refuse
//
// The data of target i go to PREFIX.i (to standard output without -o):
// bytes as they come, atoms (TARGETS) by name one a line, integers
// (TIMESTAMP, TARGET_SIZES) in decimal one a line. --again-after asks for
// the (first) target again, into the same property of the same window, once
// that many bytes of an incremental transfer came; what came is dropped and
// the new answer is read whole. --incremental wants every target to come in
// an incremental transfer. Exit status: 0 when every target came whole, 1
// when the owner refused one (it is named on standard error), 2 when nothing
// came for 5 s (a transfer the owner gave up), 3 when one came at once
// although --incremental was given.
//
// --manage owns CLIPBOARD_MANAGER, as a clipboard manager does, until a
// program asks it to save the clipboard (SAVE_TARGETS); it reads the
// clipboard's UTF8_STRING into PREFIX.0, tells the program that it is done,
// and then goes on asking the clipboard's owner for TIMESTAMP every 50 ms,
// which keeps a program that waits for more requests from ending, until the
// owner is gone. It prints the seconds from its reply to the owner's end and
// the number of requests the owner still answered meanwhile, on one line.
// Exit status 2 when nobody asked within 60 s or the owner was not gone
// within 20 s of the reply.
//
// --manage --refuse is a manager that cannot take the clipboard: it answers
// the request to save with None at once, reads nothing, and then watches the
// clipboard's owner for 2 s (a program that took the refusal for a yes
// would end within a fraction of that). Exit status 0 when the owner stayed
// the clipboard's owner throughout, 1 when it went.

#include "support/XcbClient.h"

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

using namespace test_support;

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
        connection,
        xcb_get_property(connection, 1, window, read.Property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4), nullptr);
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

// The next event, waiting at most `timeout`; null when none came.
xcb_generic_event_t* NextEvent(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const int fd = xcb_get_file_descriptor(connection);
    for (;;) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(connection))
            return event;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (xcb_connection_has_error(connection) != 0 || left.count() <= 0)
            return nullptr;
        pollfd wait{fd, POLLIN, 0};
        poll(&wait, 1, static_cast<int>(left.count()));
    }
}

void Notify(const xcb_selection_request_event_t& request, xcb_atom_t property)
{
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    SendTo(request.requestor, notify);
    xcb_flush(connection);
}

// --manage: a clipboard manager that saves the clipboard's text, says so,
// and then times how long the clipboard's owner goes on.
int Manage(xcb_window_t window, const std::string& prefix, bool refuse)
{
    using Clock = std::chrono::steady_clock;
    const xcb_atom_t manager = Atom("CLIPBOARD_MANAGER");
    const xcb_atom_t saveTargets = Atom("SAVE_TARGETS");
    const xcb_atom_t clipboard = Atom("CLIPBOARD");
    const xcb_atom_t incr = Atom("INCR");
    const xcb_atom_t keep = Atom("_READER_KEEP");
    xcb_set_selection_owner(connection, window, manager, XCB_CURRENT_TIME);
    xcb_flush(connection);

    // The request to save, refusing anything else.
    xcb_selection_request_event_t save{};
    for (bool asked = false; !asked;) {
        xcb_generic_event_t* event = NextEvent(std::chrono::seconds(60));
        if (event == nullptr) {
            std::fputs("selection-reader: nobody asked to save the clipboard\n", stderr);
            return 2;
        }
        if ((event->response_type & 0x7F) == XCB_SELECTION_REQUEST) {
            const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
            asked = request->selection == manager && request->target == saveTargets;
            if (asked)
                save = *request;
            else
                Notify(*request, XCB_ATOM_NONE);
        }
        std::free(event);
    }

    if (refuse) {
        const xcb_window_t owner = OwnerOf(clipboard);
        Notify(save, XCB_ATOM_NONE);
        const Clock::time_point refused = Clock::now();
        while (Clock::now() - refused < std::chrono::seconds(2)) {
            if (OwnerOf(clipboard) != owner || owner == XCB_WINDOW_NONE) {
                const std::chrono::duration<double> took = Clock::now() - refused;
                std::fprintf(stderr, "selection-reader: the clipboard's owner went %.3f s after the refusal\n",
                             took.count());
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

    // The clipboard's text, whole.
    Read read{"UTF8_STRING", Atom("_READER_0"), std::fopen((prefix + ".0").c_str(), "wb")};
    if (read.Out == nullptr)
        return 64;
    xcb_convert_selection(connection, window, clipboard, Atom(read.Target), read.Property, XCB_CURRENT_TIME);
    xcb_flush(connection);
    while (!read.Done) {
        xcb_generic_event_t* event = NextEvent(std::chrono::seconds(5));
        if (event == nullptr)
            return 2;
        const int type = event->response_type & 0x7F;
        if (type == XCB_SELECTION_NOTIFY && !read.Incremental) {
            if (reinterpret_cast<const xcb_selection_notify_event_t*>(event)->property == XCB_ATOM_NONE) {
                std::fputs("selection-reader: the clipboard was refused\n", stderr);
                return 1;
            }
            const long taken = Take(read, window, incr);
            read.Incremental = taken < 0;
            read.Done = taken >= 0;
        } else if (type == XCB_PROPERTY_NOTIFY && read.Incremental) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notify->atom == read.Property && notify->state == XCB_PROPERTY_NEW_VALUE)
                read.Done = Take(read, window, incr) == 0;
        }
        std::free(event);
    }
    std::fclose(read.Out);

    // Done: the owner may end now. Until it is gone, it is asked again and
    // again, as a program that waits for quiet would be kept waiting.
    const xcb_window_t owner = OwnerOf(clipboard);
    Notify(save, save.property);
    const Clock::time_point replied = Clock::now();
    int answered = 0;
    while (OwnerOf(clipboard) == owner && owner != XCB_WINDOW_NONE) {
        if (Clock::now() - replied > std::chrono::seconds(20)) {
            std::fputs("selection-reader: the clipboard's owner did not end\n", stderr);
            return 2;
        }
        xcb_convert_selection(connection, window, clipboard, Atom("TIMESTAMP"), keep, XCB_CURRENT_TIME);
        xcb_flush(connection);
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(50);
        while (xcb_generic_event_t* event =
                   NextEvent(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()))) {
            if ((event->response_type & 0x7F) == XCB_SELECTION_NOTIFY &&
                reinterpret_cast<const xcb_selection_notify_event_t*>(event)->property == keep)
                ++answered;
            std::free(event);
        }
    }
    const std::chrono::duration<double> took = Clock::now() - replied;
    std::printf("%.3f %d\n", took.count(), answered);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string selection = "CLIPBOARD";
    std::string prefix;
    bool multiple = false;
    bool owned = false;
    bool manage = false;
    bool refuse = false;
    bool incremental = false;
    bool cameAtOnce = false;
    long againAfter = -1;
    long vanishAfter = -1;
    long stallAfter = -1;
    int stallFor = -1;
    std::vector<Read> reads;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        if (arg == "-s" && more) {
            const std::string name = argv[++i];
            selection = name == "primary" ? "PRIMARY" : name == "clipboard" ? "CLIPBOARD" : name;
        } else if (arg == "-o" && more)
            prefix = argv[++i];
        else if (arg == "--owned")
            owned = true;
        else if (arg == "--multiple")
            multiple = true;
        else if (arg == "--manage")
            manage = true;
        else if (arg == "--refuse")
            refuse = true;
        else if (arg == "--incremental")
            incremental = true;
        else if (arg == "--again-after" && more)
            againAfter = std::atol(argv[++i]);
        else if (arg == "--vanish-after" && more)
            vanishAfter = std::atol(argv[++i]);
        else if (arg == "--stall-after" && more)
            stallAfter = std::atol(argv[++i]);
        else if (arg == "--stall-for" && more)
            stallFor = std::atoi(argv[++i]);
        else
            reads.push_back({arg});
    }
    if ((reads.empty() && !owned && !manage) || (manage && prefix.empty() && !refuse)) {
        std::fputs("usage: selection-reader [options] TARGET...\n", stderr);
        return 64;
    }
    if (!Connect("selection-reader"))
        return 64;
    const xcb_window_t window = NewWindow(XCB_EVENT_MASK_PROPERTY_CHANGE);
    const xcb_atom_t selectionAtom = Atom(selection);
    if (owned) {
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selectionAtom), nullptr);
        const bool has = reply != nullptr && reply->owner != XCB_WINDOW_NONE;
        std::free(reply);
        return has ? 0 : 1;
    }
    if (manage)
        return Manage(window, prefix, refuse);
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
                        cameAtOnce = cameAtOnce || taken >= 0;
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
                        cameAtOnce = cameAtOnce || taken >= 0;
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
                } else if (againAfter >= 0 && received >= againAfter) {
                    // Asks again on the same property, the transfer unfinished:
                    // the answer is read anew from its start.
                    againAfter = -1;
                    read.Incremental = false;
                    std::fflush(read.Out);
                    if (ftruncate(fileno(read.Out), 0) != 0)
                        return 64;
                    std::rewind(read.Out);
                    xcb_convert_selection(connection, window, selectionAtom, Atom(read.Target), read.Property,
                                          XCB_CURRENT_TIME);
                    xcb_flush(connection);
                }
                if (vanishAfter >= 0 && received >= vanishAfter)
                    _exit(0); // no goodbye: the window goes with the connection
            }
        }
        std::free(event);
    }
    for (Read& read : reads)
        if (read.Out != stdout)
            std::fclose(read.Out);
    std::fflush(stdout);
    xcb_disconnect(connection);
    if (status == 0 && incremental && cameAtOnce) {
        std::fputs("selection-reader: a target came at once, not in increments\n", stderr);
        return 3;
    }
    return status;
}

// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "X11Selection.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The largest step of an incremental transfer: few round trips, and buffers
// the server can reuse from step to step.
constexpr std::size_t kMostStepBytes = std::size_t{4} << 20;
// A transfer the other program stopped taking part in is given up after this.
constexpr auto kIdleTransfer = std::chrono::seconds(30);

// Claims the X11 clipboard and primary selection for the program and hands the offered text to
// other programs over a connection and a thread of its own. Offer runs on the caller's thread: it
// claims a selection and stores the text under the mutex. The worker waits for events, copies the
// stored text under the same mutex and answers from that copy, at once when it fits one step,
// otherwise through a list of transfers advanced by property deletions. Losing a selection empties
// its slot. The constructor starts the worker last, and the destructor stops and joins it before
// it disconnects.
class X11SelectionOwner final : public X11Selection {
public:
    // Connects to the display the application shows on; `ok` tells whether
    // that worked.
    explicit X11SelectionOwner(const char* display)
    {
        connection_ = xcb_connect(display, nullptr);
        if (xcb_connection_has_error(connection_) != 0)
            return;
        // The order must be that of AtomIndex, which indexes the replies stored in atoms_.
        const char* const names[] = {"CLIPBOARD", "TARGETS", "UTF8_STRING", "TEXT", "INCR",
                                     "text/plain;charset=utf-8", "text/plain", "_MULTIPLES_STOP"};
        std::array<xcb_intern_atom_cookie_t, std::size(names)> cookies{};
        // All requests go out before the first reply is awaited, so the eight names cost about one
        // round trip instead of eight.
        for (std::size_t i = 0; i < std::size(names); ++i)
            cookies[i] = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
        for (std::size_t i = 0; i < std::size(names); ++i) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookies[i], nullptr);
            atoms_[i] = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
            std::free(reply);
        }
        // The limit counts units of four bytes, and the 64 bytes taken off leave room for the
        // request's own header. A limit of 65535 units gives 65535 * 4 - 64 = 262076 bytes a step;
        // one of 4194303 units would give over 16 million and is cut to kMostStepBytes.
        const std::uint32_t most = xcb_get_maximum_request_length(connection_);
        stepBytes_ = std::min<std::size_t>(kMostStepBytes, std::size_t{most} * 4 - 64);

        window_ = xcb_generate_id(connection_);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        // Never mapped, the window only owns selections and receives events. Its event mask can
        // stay empty because selection requests, selection clears and client messages are
        // delivered without one.
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(connection_);
        // Started last, since the worker reads window_, atoms_ and stepBytes_ without a lock; they
        // must not change from here on. A joinable thread is also what Working takes as success.
        worker_ = std::thread([this] { Serve(); });
    }

    ~X11SelectionOwner() override
    {
        if (worker_.joinable()) {
            // Wake the worker with a message to its own window, and wait.
            xcb_client_message_event_t stop{};
            stop.response_type = XCB_CLIENT_MESSAGE;
            stop.format = 32;
            stop.window = window_;
            stop.type = atoms_[kStop];
            char event[32] = {};
            std::memcpy(event, &stop, sizeof stop);
            // With an empty event mask the server delivers the message to the client that created
            // the window, which is this connection, so the worker's blocking wait returns.
            xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT, event);
            xcb_flush(connection_);
            worker_.join();
        }
        if (connection_ != nullptr)
            xcb_disconnect(connection_);
    }

    bool Working() const noexcept { return worker_.joinable(); }

    bool Offer(QClipboard::Mode mode, EditText text) override
    {
        const int index = IndexOf(mode);
        if (index < 0)
            return false;
        // The worker reads it while the window goes on editing its own.
        EditText frozen = text.Frozen();
        const xcb_atom_t atom = AtomOf(index);
        // Held from the claim until the text is stored: a request can reach the worker as soon as
        // the server accepts the claim, and Answer then waits here for the new text instead of
        // finding the old one or none.
        std::lock_guard lock(mutex_);
        xcb_set_selection_owner(connection_, window_, atom, XCB_CURRENT_TIME);
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, atom), nullptr);
        // The claim itself returns no result, so the server is asked who owns the selection now.
        // When it is not this window, or no reply came, the slot keeps what it had.
        const bool owned = reply != nullptr && reply->owner == window_;
        std::free(reply);
        if (owned)
            offered_[static_cast<std::size_t>(index)] = std::move(frozen);
        return owned;
    }

    std::optional<EditText> Offered(QClipboard::Mode mode) const override
    {
        const int index = IndexOf(mode);
        if (index < 0)
            return std::nullopt;
        std::lock_guard lock(mutex_);
        return offered_[static_cast<std::size_t>(index)];
    }

private:
    enum AtomIndex { kClipboard, kTargets, kUtf8String, kText, kIncr, kMimeUtf8, kMimePlain, kStop, kAtomCount };

    struct Transfer {
        xcb_window_t Requestor;
        xcb_atom_t Property;
        xcb_atom_t Type;
        EditText Text;
        std::size_t Sent;
        std::chrono::steady_clock::time_point LastStep;
    };

    static int IndexOf(QClipboard::Mode mode)
    {
        // Other modes, such as the find buffer, have no X11 selection here and give -1, which
        // callers must reject before they index offered_ or call AtomOf.
        return mode == QClipboard::Clipboard ? 0 : mode == QClipboard::Selection ? 1 : -1;
    }
    xcb_atom_t AtomOf(int index) const { return index == 0 ? atoms_[kClipboard] : xcb_atom_t{XCB_ATOM_PRIMARY}; }

    // The worker: answers requests until told to stop.
    void Serve()
    {
        // The wait returns null once the connection breaks, which ends the worker as well. Each
        // event is freed after Handle, so nothing may keep a pointer into it.
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
            const bool stop = Handle(event);
            std::free(event);
            if (stop)
                break;
        }
    }

    bool Handle(const xcb_generic_event_t* event)
    {
        // The top bit marks events made by a send request, as the stop message is: 33 arrives as
        // 161, and the mask gives 33 again. Errors arrive as type 0, for instance when a
        // requestor's window has gone, and fall to the default.
        switch (event->response_type & 0x7F) {
        case XCB_CLIENT_MESSAGE:
            return reinterpret_cast<const xcb_client_message_event_t*>(event)->type == atoms_[kStop];
        case XCB_SELECTION_REQUEST:
            Answer(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
            break;
        // Another client took the selection. Transfers in progress hold their own EditText and go
        // on to their end.
        case XCB_SELECTION_CLEAR: {
            const auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
            std::lock_guard lock(mutex_);
            for (int index = 0; index < 2; ++index)
                if (AtomOf(index) == clear->selection)
                    offered_[static_cast<std::size_t>(index)].reset();
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            // The worker's own writes to a watched property are reported too, as new values; only
            // a deletion says that the reader has taken the step.
            if (notify->state == XCB_PROPERTY_DELETE)
                NextStep(notify->window, notify->atom);
            break;
        }
        default:
            break;
        }
        return false;
    }

    void Notify(const xcb_selection_request_event_t& request, xcb_atom_t property)
    {
        // Events are sent as 32 bytes, whatever their structure's size.
        xcb_selection_notify_event_t notify{};
        // Time, selection and target are echoed from the request so that the requestor can match
        // the answer to it. A property of XCB_ATOM_NONE means refusal.
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        char event[32] = {};
        std::memcpy(event, &notify, sizeof notify);
        xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
        // The flush also sends the property change queued before the notification, in that order,
        // so the data is in place when the requestor hears of it.
        xcb_flush(connection_);
    }

    bool IsTextTarget(xcb_atom_t target) const
    {
        // Keep in step with the list Answer gives for TARGETS: a target named there but missing
        // here would be refused when asked for.
        return target == XCB_ATOM_STRING || target == atoms_[kUtf8String] || target == atoms_[kText] ||
               target == atoms_[kMimeUtf8] || target == atoms_[kMimePlain];
    }

    void Answer(const xcb_selection_request_event_t& request)
    {
        // Old clients name no property: the target serves as one.
        const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
        // Copied out under the lock, so that the conversion runs without it and a new Offer can
        // replace the slot meanwhile.
        std::optional<EditText> text;
        {
            std::lock_guard lock(mutex_);
            for (int index = 0; index < 2; ++index)
                if (AtomOf(index) == request.selection)
                    text = offered_[static_cast<std::size_t>(index)];
        }
        if (request.owner != window_ || !text) {
            Notify(request, XCB_ATOM_NONE);
            return;
        }
        if (request.target == atoms_[kTargets]) {
            const std::array<xcb_atom_t, 6> targets{atoms_[kTargets], atoms_[kUtf8String], XCB_ATOM_STRING,
                                                    atoms_[kText], atoms_[kMimeUtf8], atoms_[kMimePlain]};
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                static_cast<std::uint32_t>(targets.size()), targets.data());
            Notify(request, property);
            return;
        }
        if (!IsTextTarget(request.target)) {
            Notify(request, XCB_ATOM_NONE);
            return;
        }
        // TEXT asks the owner to choose: UTF-8, as everything here is.
        const xcb_atom_t type = request.target == atoms_[kText] ? atoms_[kUtf8String] : request.target;
        // An empty text takes this path too and gives a property of no bytes. With steps of 262076
        // bytes, a text of 262076 goes out whole, while one of 262077 goes in steps of 262076, 1
        // and 0.
        if (text->Size() <= stepBytes_) {
            const std::string bytes = text->Str();
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8,
                                static_cast<std::uint32_t>(bytes.size()), bytes.data());
            Notify(request, property);
            return;
        }
        // Incrementally: the size first; each time the requestor deletes the
        // property, the next step, and an empty one at the end.
        DropIdleTransfers();
        // Deletions must be watched before the requestor is told of the transfer, or the first one
        // could pass unseen and the transfer would never start. The mask belongs to this
        // connection, so the requestor's own event selection is untouched.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, request.requestor, XCB_CW_EVENT_MASK, &mask);
        // The property holds 32 bits, so a text of 5 GiB is announced as 4294967295 bytes; the
        // steps still carry all of it.
        const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(text->Size(), UINT32_MAX));
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, atoms_[kIncr], 32, 1,
                            &size);
        transfers_.push_back({request.requestor, property, type, std::move(*text), 0, std::chrono::steady_clock::now()});
        Notify(request, property);
    }

    void NextStep(xcb_window_t requestor, xcb_atom_t property)
    {
        const auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
            return t.Requestor == requestor && t.Property == property;
        });
        // Deletions of other properties on a watched window also arrive, and match no transfer.
        if (it == transfers_.end())
            return;
        Transfer& transfer = *it;
        // Sent never passes the text's size, so the subtraction cannot wrap. A text of 10 MiB in
        // steps of 4 MiB gives lengths of 4, 4, 2 and then 0 MiB.
        const std::size_t length = std::min(stepBytes_, transfer.Text.Size() - transfer.Sent);
        step_.resize(length);
        char* write = step_.data();
        // The text may lie in several runs, while the property change needs its bytes in one
        // block.
        transfer.Text.ForEachRun(transfer.Sent, length, [&](std::string_view run) {
            std::memcpy(write, run.data(), run.size());
            write += run.size();
            return true;
        });
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, transfer.Type, 8,
                            static_cast<std::uint32_t>(length), step_.data());
        transfer.Sent += length;
        transfer.LastStep = std::chrono::steady_clock::now();
        // The empty property just written tells the reader that the text is complete. The transfer
        // reference is invalid after the erase, so it must not be used below.
        if (length == 0) {
            const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
            xcb_change_window_attributes(connection_, requestor, XCB_CW_EVENT_MASK, &none);
            transfers_.erase(it);
        }
        xcb_flush(connection_);
    }

    void DropIdleTransfers()
    {
        const auto now = std::chrono::steady_clock::now();
        // Dropping an entry releases its text; a later deletion by that reader then finds no
        // transfer in NextStep and is ignored.
        std::erase_if(transfers_, [&](const Transfer& t) { return now - t.LastStep > kIdleTransfer; });
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    std::array<xcb_atom_t, kAtomCount> atoms_{};
    std::size_t stepBytes_ = kMostStepBytes;
    // What is offered, read by the worker, set by the window's thread.
    mutable std::mutex mutex_;
    std::array<std::optional<EditText>, 2> offered_;
    // The worker's own.
    std::vector<Transfer> transfers_;
    // Keeps its capacity between steps, so later steps of the same length need no new allocation.
    std::vector<char> step_;
    std::thread worker_;
};

// Set at most once, by Instance, and emptied when the application is about to quit; Instance
// returns null from then on.
std::unique_ptr<X11SelectionOwner> owner;

} // namespace

X11Selection* X11Selection::Instance()
{
    // Runs on the first call only and its outcome is final, failure included. The application
    // object must therefore exist before anything calls Instance.
    static const bool created = [] {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (app == nullptr || QGuiApplication::platformName() != QLatin1String("xcb"))
            return false;
        // The display the application shows on.
        auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 == nullptr || x11->connection() == nullptr)
            return false;
        const QByteArray display = qgetenv("DISPLAY");
        // A null name makes xcb look up the default display itself.
        owner = std::make_unique<X11SelectionOwner>(display.isEmpty() ? nullptr : display.constData());
        if (!owner->Working()) {
            owner.reset();
            return false;
        }
        // Stops with the application object.
        QObject::connect(app, &QCoreApplication::aboutToQuit, [] { owner.reset(); });
        return true;
    }();
    (void)created;
    return owner.get();
}

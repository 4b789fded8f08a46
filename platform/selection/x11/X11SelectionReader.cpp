// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "selection/x11/X11SelectionReader.h"

#include "selection/x11/X11DisplayName.h"

#include "runtime/Boundary.h"
#include "runtime/FailureSink.h"
#include "runtime/Failures.h"
#include "runtime/Latin1.h"
#include "runtime/MemoryHeadroom.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace selection {

namespace {

using Clock = std::chrono::steady_clock;

// Measured from a read's Last, which Ask and TakeProperty renew, so the limit applies to each step
// and not to the whole transfer.
constexpr auto kStalled = std::chrono::seconds(SelectionReader::kStalledSeconds);
// How often the thread looks for stalled reads while any runs.
constexpr int kStallCheckMs = 500;
// A property is read in parts of this many 4-byte units (1 MiB).
constexpr std::uint32_t kPartUnits = 256 * 1024;
// An event's code is its type's low seven bits: owners send SelectionNotify
// with SendEvent, which sets the high one.
constexpr std::uint8_t kEventCodeMask = 0x7F;

// The order must match kAtomNames, since the constructor fills atoms_ by index; kAtomCount stays
// last because it sizes both arrays.
enum Atom : std::size_t { kClipboard, kUtf8String, kIncr, kProperty, kAtomCount };
constexpr std::array<const char*, kAtomCount> kAtomNames{"CLIPBOARD", "UTF8_STRING", "INCR", "_MULTIPLES_PASTE"};

// xcb hands out replies allocated with malloc, which the caller must release with free.
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// One request from its asking to its Finish; the thread finds it by Window when an event comes and
// by Id when it is cancelled.
struct Read {
    std::uint64_t Id = 0;
    // Set to null by a cancel, so that Finish then delivers nothing.
    SelectionReader::Done Done;
    xcb_atom_t Selection = XCB_ATOM_NONE;
    xcb_window_t Window = XCB_WINDOW_NONE;
    // The format last asked for: it tells which answer belongs to this read, and whether Bytes
    // must be converted at the end.
    xcb_atom_t Target = XCB_ATOM_NONE;
    bool Incremental = false;
    // Collected over all steps as the owner sent them; text asked for as STRING becomes UTF-8 only
    // when it is complete.
    std::string Bytes;
    Clock::time_point Last;
};

// Read and Cancel only queue work under mutex_ and wake the thread; the thread alone touches
// reads_ and speaks to the X server once it runs. Results go back through DeliverOnGuiThread.
class X11SelectionReader final : public SelectionReader {
public:
    // Each failure returns before the thread starts, which Working then reports; the destructor
    // releases whatever was made by then.
    explicit X11SelectionReader(const std::string& display)
    {
        // A null name makes xcb take the display from the DISPLAY environment variable.
        connection_ = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
        if (xcb_connection_has_error(connection_) != 0)
            return;
        std::array<xcb_intern_atom_cookie_t, kAtomCount> cookies{};
        // All names are sent before the first reply is awaited, so that the four cost one round
        // trip together.
        for (std::size_t i = 0; i < kAtomCount; ++i)
            cookies[i] =
                xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(kAtomNames[i])), kAtomNames[i]);
        for (std::size_t i = 0; i < kAtomCount; ++i) {
            const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookies[i], nullptr),
                                                          &std::free);
            if (reply == nullptr)
                return;
            atoms_[i] = reply->atom;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // Non-blocking, because Serve reads it on each pass whether or not anyone called Wake.
        wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd_ < 0)
            return;
        // Started last: Serve uses the connection, the atoms, the root window and wakeFd_ without
        // a lock, so they must be set before it runs.
        worker_ = std::thread([this] { Serve(); });
    }

    X11SelectionReader(const X11SelectionReader&) = delete;
    X11SelectionReader& operator=(const X11SelectionReader&) = delete;
    // The flag is set before the wake, so the thread sees it when poll returns. The join comes
    // before the closing, since Serve uses both the descriptor and the connection until it ends.
    ~X11SelectionReader() override
    {
        if (worker_.joinable()) {
            stop_.store(true);
            Wake();
            worker_.join();
        }
        if (wakeFd_ >= 0)
            close(wakeFd_);
        if (connection_ != nullptr)
            xcb_disconnect(connection_);
    }

    bool Working() const noexcept { return worker_.joinable(); }

    // Returns the id that Cancel takes, or 0 for a mode X11 has no selection for; ids start at 1,
    // so 0 never names a read.
    std::uint64_t Read(QClipboard::Mode mode, Done done) override
    {
        if (mode != QClipboard::Clipboard && mode != QClipboard::Selection)
            return 0;
        const std::lock_guard lock(mutex_);
        const std::uint64_t id = ++lastId_;
        // Within the class plain Read names the method, so the struct needs its namespace.
        selection::Read read;
        read.Id = id;
        read.Done = std::move(done);
        read.Selection = mode == QClipboard::Clipboard ? atoms_[kClipboard] : xcb_atom_t{XCB_ATOM_PRIMARY};
        asked_.push_back(std::move(read));
        Wake();
        return id;
    }

    // Takes effect when the thread next takes its requests; an id whose read has already ended
    // matches nothing and is ignored.
    void Cancel(std::uint64_t id) override
    {
        const std::lock_guard lock(mutex_);
        cancelled_.push_back(id);
        Wake();
    }

private:
    // Adds one to the eventfd's counter, which makes poll return. Serve's read sets it back to
    // zero, so several wakes may be answered by one TakeRequests, which takes the whole queues.
    void Wake() const
    {
        const std::uint64_t one = 1;
        // NOLINTNEXTLINE(readability-implicit-bool-conversion): silences warn_unused_result
        (void)!write(wakeFd_, &one, sizeof one);
    }

    void Serve()
    {
        while (!stop_.load() && xcb_connection_has_error(connection_) == 0) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                runtime::Guarded([&] { Handle(event); });
                std::free(event);
            }
            std::uint64_t count = 0;
            if (read(wakeFd_, &count, sizeof count) == sizeof count)
                runtime::Guarded([&] { TakeRequests(); });
            EndStalled(Clock::now());
            // xcb buffers requests; without the flush the thread could sleep on an answer to
            // something it never sent.
            xcb_flush(connection_);
            // Waiting for a reply or flushing may have moved events from the socket into xcb's
            // queue, where poll can't see them; such an event is handled and the loop starts over
            // instead of sleeping.
            if (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) {
                runtime::Guarded([&] { Handle(event); });
                std::free(event);
                continue;
            }
            std::array<pollfd, 2> fds{{{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wakeFd_, POLLIN, 0}}};
            // With no read running nothing can stall, so the thread sleeps until an event or a
            // wake. Otherwise it looks twice a second, and a read may outlast its limit by about
            // that much.
            poll(fds.data(), fds.size(), reads_.empty() ? -1 : kStallCheckMs);
        }
        // The connection broke, or the program ends: no text comes.
        while (!reads_.empty())
            Finish(reads_.front(), std::nullopt);
    }

    void TakeRequests()
    {
        std::vector<selection::Read> asked;
        std::vector<std::uint64_t> cancelled;
        {
            // Held only for the swaps, so that the GUI thread doesn't wait while this one talks to
            // the X server.
            const std::lock_guard lock(mutex_);
            asked.swap(asked_);
            cancelled.swap(cancelled_);
        }
        for (const std::uint64_t id : cancelled)
            for (auto& read : reads_)
                if (read.Id == id) {
                    read.Done = nullptr;
                    Finish(read, std::nullopt);
                    // Finish has erased the element from reads_, so the loop over it must not go
                    // on.
                    break;
                }
        for (auto& each : asked) {
            // Reads are appended in the order they were asked, so the front is the oldest.
            while (reads_.size() >= kMostReads)
                Finish(reads_.front(), std::nullopt);
            reads_.push_back(std::move(each));
            selection::Read& read = reads_.back();
            read.Window = xcb_generate_id(connection_);
            const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            // The window is never mapped; it only holds the property and receives its events. One
            // for each read lets all of them use the same property name without mixing texts. The
            // property mask is what brings the notices of incremental steps.
            xcb_create_window(connection_, XCB_COPY_FROM_PARENT, read.Window, root_, -10, -10, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
            Ask(read, atoms_[kUtf8String]);
        }
    }

    // Target is recorded before the request goes out, since Handle drops an answer for any other
    // target; the stall limit starts anew.
    void Ask(selection::Read& read, xcb_atom_t target)
    {
        read.Target = target;
        read.Last = Clock::now();
        xcb_convert_selection(connection_, read.Window, read.Selection, target, atoms_[kProperty], XCB_CURRENT_TIME);
    }

    // Null for a window whose read has ended, so that its late events are dropped.
    selection::Read* ReadOf(xcb_window_t window)
    {
        for (auto& read : reads_)
            if (read.Window == window)
                return &read;
        return nullptr;
    }

    // Other programs' events: data only, whatever they claim.
    void Handle(const xcb_generic_event_t* event)
    {
        switch (event->response_type & kEventCodeMask) {
        case XCB_SELECTION_NOTIFY: {
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
            selection::Read* read = ReadOf(notify->requestor);
            // Once a transfer is incremental, its steps come as property changes, and a further
            // notify must not restart it.
            if (read == nullptr || read->Incremental || notify->selection != read->Selection ||
                notify->target != read->Target)
                return;
            if (notify->property == XCB_ATOM_NONE) {
                // Refused: plain ISO 8859-1 is asked for once.
                if (read->Target == atoms_[kUtf8String])
                    Ask(*read, XCB_ATOM_STRING);
                else
                    Finish(*read, std::nullopt);
                return;
            }
            TakeProperty(*read, true);
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            selection::Read* read = ReadOf(notify->window);
            // Deleting the property raises this event too, with another state, so only new values
            // count. The owner writes the first value before its notify, while Incremental is
            // still false, so that value is left to the notify.
            if (read != nullptr && read->Incremental && notify->atom == atoms_[kProperty] &&
                notify->state == XCB_PROPERTY_NEW_VALUE)
                TakeProperty(*read, false);
            break;
        }
        default:
            break;
        }
    }

    // Reads the property the owner put the text, or a step of it, in; a
    // failure (memory) ends the read without text.
    void TakeProperty(selection::Read& read, bool first)
    {
        read.Last = Clock::now();
        bool ended = false;
        bool failed = false;
        try {
            // Counted in 4-byte units, as the protocol does. A property of 2.5 MiB is read at
            // offsets 0, 262144 and 524288, with bytes_after falling from 1.5 MiB to 0.5 MiB to 0.
            std::uint32_t offset = 0;
            bool more = true;
            std::size_t got = 0;
            while (more) {
                const ReplyPtr<xcb_get_property_reply_t> reply(
                    xcb_get_property_reply(connection_,
                                           xcb_get_property(connection_, 0, read.Window, atoms_[kProperty],
                                                            XCB_GET_PROPERTY_TYPE_ANY, offset, kPartUnits),
                                           nullptr),
                    &std::free);
                if (reply == nullptr) {
                    failed = true;
                    break;
                }
                if (first && offset == 0 && reply->type == atoms_[kIncr]) {
                    // An incremental transfer: its steps follow, each
                    // asked for by deleting the property.
                    read.Incremental = true;
                    break;
                }
                const int length = xcb_get_property_value_length(reply.get());
                // An empty property is let through whatever its format, since an empty step ends
                // an incremental transfer.
                if (length > 0 && reply->format != 8) {
                    failed = true;
                    break;
                }
                const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
                const std::string_view part(data, static_cast<std::size_t>(std::max(length, 0)));
                // Counts this step alone, unlike Bytes: zero is how the end of an incremental
                // transfer is recognised.
                got += part.size();
                const std::size_t lineEnd = part.find_first_of("\r\n");
                runtime::RequireMemory(read.Bytes.size() + part.size());
                // Without a line break lineEnd is npos and the whole part is taken; "ab\r\ncd"
                // adds "ab" and ends the read.
                read.Bytes.append(part.substr(0, lineEnd));
                if (lineEnd != std::string_view::npos) {
                    ended = true;
                    break;
                }
                more = reply->bytes_after > 0;
                // Exact while more follows, because every part but the last is a full 1 MiB.
                offset += static_cast<std::uint32_t>(part.size() / 4);
            }
            // Not incremental, or an incremental transfer's empty last step.
            if (!failed && !ended && (!read.Incremental || (!first && got == 0)))
                ended = true;
        } catch (const EOutOfMemory&) {
            runtime::ReportOutOfMemoryLater();
            failed = true;
        }
        if (failed) {
            Finish(read, std::nullopt);
            return;
        }
        // Deleting the property asks an incremental transfer for its next step.
        xcb_delete_property(connection_, read.Window, atoms_[kProperty]);
        // The read stays in reads_, and the next new value of the property brings it back here.
        if (!ended)
            return;
        // Moved out first, since Finish erases the read that holds it.
        std::string text = std::move(read.Bytes);
        // Each byte from 0x80 up becomes two: E9 turns into C3 A9.
        if (read.Target == XCB_ATOM_STRING)
            text = runtime::Utf8OfLatin1(text);
        Finish(read, std::move(text));
    }

    void EndStalled(Clock::time_point now)
    {
        for (std::size_t i = 0; i < reads_.size();)
            if (now - reads_[i].Last >= kStalled)
                Finish(reads_[i], std::nullopt);
            else
                ++i;
    }

    // Hands the text over (nothing: no text came) and forgets the read.
    void Finish(selection::Read& read, std::optional<std::string> text)
    {
        if (read.Window != XCB_WINDOW_NONE)
            xcb_destroy_window(connection_, read.Window);
        if (read.Done != nullptr)
            DeliverOnGuiThread(std::move(read.Done), std::move(text));
        // Copied because read refers into reads_, whose elements move during the erasing. Callers
        // must not touch their reference afterwards.
        const std::uint64_t id = read.Id;
        std::erase_if(reads_, [&](const selection::Read& each) { return each.Id == id; });
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    std::array<xcb_atom_t, kAtomCount> atoms_{};
    int wakeFd_ = -1;
    // Asked for by the GUI thread.
    std::mutex mutex_;
    std::uint64_t lastId_ = 0;
    std::vector<selection::Read> asked_;
    std::vector<std::uint64_t> cancelled_;
    // The thread's own.
    std::vector<selection::Read> reads_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

} // namespace

// Connects to the display Qt itself uses, falling back to DISPLAY when Qt's connection yields no
// name; a reader whose thread didn't start is destroyed here and null returned.
std::unique_ptr<SelectionReader> StartX11Reader()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return nullptr;
    std::string display = X11DisplayName(x11->display());
    if (display.empty())
        display = qgetenv("DISPLAY").toStdString();
    auto started = std::make_unique<X11SelectionReader>(display);
    if (!started->Working())
        return nullptr;
    return started;
}

} // namespace selection

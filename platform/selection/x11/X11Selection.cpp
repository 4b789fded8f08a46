// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "selection/x11/X11Selection.h"

#include "selection/x11/X11TransferTable.h"
#include "selection/x11/X11DisplayName.h"

#include "runtime/Boundary.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QInputEvent>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace selection {

namespace {

using Clock = std::chrono::steady_clock;

// The largest property, and step of an incremental transfer: few round
// trips, and buffers the server can reuse from step to step; no larger than
// the 4,000,000 bytes that some readers (xsel) take from a property at once,
// as they read a step whole only when one request takes all of it.
constexpr std::size_t kMostStepBytes = 4'000'000;
// The server gives the largest request it takes in units of four bytes.
constexpr std::size_t kRequestUnitBytes = 4;
// What a ChangeProperty request holds besides its data (a 24-byte header),
// with room to spare: a step of the largest property fits in one request.
constexpr std::size_t kChangePropertyOverhead = 64;
// After the close, a clipboard manager is asked to take the clipboard over,
// when the text comes to it in one property (no larger than a step): a
// manager (xfsettingsd) takes the clipboard as soon as its request is
// answered, and until an incremental read has ended it gives every paste an
// empty text (0.6 s for 96 MB), and then keeps a copy of each target it read.
// A larger text stays the program's, served on after the close as without a
// manager. The manager is offered UTF8_STRING only, one read and one copy:
// xclip and xsel ask for it, Qt programs find it in TARGETS, GTK programs
// ask for it after text/plain;charset=utf-8. It is given as long as its
// reads go on: the hand-over ends when it says it is done, or after
// kQuietHandOver without a request or step from anyone (the program then
// serves on, as it does without a manager).
constexpr auto kQuietHandOver = std::chrono::seconds(10);
// While transfers or a hand-over run, the owner thread wakes at least this
// often, though nothing else wakes it: a transfer idle for its time
// (X11TransferTable::kIdleTransfer) is dropped, and a quiet hand-over ended,
// within it of their time.
constexpr auto kBusyWake = std::chrono::seconds(1);
// After the close, how often ServeAfterClose looks again whether anything
// still keeps the program: the hand-over's end is signalled to it, but the
// end of the last transfer and the clipboard passing to another program are
// not.
constexpr auto kServeAfterCloseCheck = std::chrono::milliseconds(100);

// What the program asks of the owner thread, as bits of its wake-up word.
// Only the program can ask: the requests come through an eventfd of its own,
// never through the X server, where any client could forge them.
enum Wanted : std::uint32_t { kStop = 1, kCheckOwnership = 2, kHandOver = 4 };

// An event's code is its type's low seven bits: the high one tells that
// another client sent it (SendEvent).
constexpr std::uint8_t kEventCodeMask = 0x7F;

template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// Remembers the time of the latest input event: a copy claims the selection
// at the time of the key press or click that asked for it.
class InputTime final : public QObject {
    Q_OBJECT

public:
    xcb_timestamp_t Latest() const noexcept { return latest_.load(std::memory_order_relaxed); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::ShortcutOverride:
            if (const auto time = static_cast<const QInputEvent*>(event)->timestamp(); time != 0)
                latest_.store(static_cast<xcb_timestamp_t>(time), std::memory_order_relaxed);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::atomic<xcb_timestamp_t> latest_{XCB_CURRENT_TIME};
};

class X11SelectionOwner final : public SelectionOwner {
public:
    // Connects to `display` (the one Qt shows on, through `qtConnection`);
    // Working() tells whether that worked.
    X11SelectionOwner(const std::string& display, xcb_connection_t* qtConnection) : qtConnection_(qtConnection)
    {
        connection_ = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
        if (xcb_connection_has_error(connection_) != 0)
            return;
        std::array<xcb_intern_atom_cookie_t, kAtomCount> cookies{};
        for (std::size_t i = 0; i < kAtomCount; ++i)
            cookies[i] = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(kX11AtomNames[i])),
                                         kX11AtomNames[i]);
        for (std::size_t i = 0; i < kAtomCount; ++i) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookies[i], nullptr);
            atoms_.ByIndex[i] = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
            std::free(reply);
        }
        wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd_ < 0)
            return;
        const std::uint32_t most = xcb_get_maximum_request_length(connection_);
        const std::size_t stepBytes =
            std::min<std::size_t>(kMostStepBytes, std::size_t{most} * kRequestUnitBytes - kChangePropertyOverhead);

        window_ = xcb_generate_id(connection_);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(connection_);
        handOverMostBytes_ = stepBytes;
        transfers_ = std::make_unique<X11TransferTable>(connection_, window_, atoms_, stepBytes,
                                                        ~xcb_get_setup(connection_)->resource_id_mask);
        worker_ = std::thread([this] { Serve(); });
    }

    X11SelectionOwner(const X11SelectionOwner&) = delete;
    X11SelectionOwner& operator=(const X11SelectionOwner&) = delete;
    ~X11SelectionOwner() override
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeEventFilter(&inputTime_);
        if (worker_.joinable()) {
            Wake(kStop);
            worker_.join();
        }
        if (wakeFd_ >= 0)
            close(wakeFd_);
        if (connection_ != nullptr)
            xcb_disconnect(connection_);
    }

    bool Working() const noexcept { return worker_.joinable(); }

    QObject* InputTimes() noexcept { return &inputTime_; }

    bool Offer(QClipboard::Mode mode, text::EditText text, ClaimTime time) override
    {
        const int index = IndexOf(mode);
        if (index < 0)
            return false;
        // The owner thread reads it while the window goes on editing its own.
        auto offer = std::make_shared<X11Offer>();
        offer->Text = text.Frozen();
        offer->Time = time == ClaimTime::Now ? xcb_timestamp_t{XCB_CURRENT_TIME} : inputTime_.Latest();
        {
            // Claimed without waiting for the server; the owner thread checks
            // the claim and withdraws the offer when another program's newer
            // claim won.
            const std::lock_guard lock(mutex_);
            offered_[static_cast<std::size_t>(index)] = offer;
            xcb_set_selection_owner(connection_, window_, AtomOf(index), offer->Time);
        }
        xcb_flush(connection_);
        Wake(kCheckOwnership);
        return true;
    }

    std::optional<text::EditText> Offered(QClipboard::Mode mode) const override
    {
        const int index = IndexOf(mode);
        if (index < 0)
            return std::nullopt;
        const std::lock_guard lock(mutex_);
        const auto& offer = offered_[static_cast<std::size_t>(index)];
        return offer != nullptr ? std::optional<text::EditText>(offer->Text) : std::nullopt;
    }

    bool OffersClipboard() const override
    {
        const std::lock_guard lock(mutex_);
        return offered_[0] != nullptr;
    }

    bool Serving() const override { return transfersRun_.load(); }

    // After the close, the windows gone: asks a running clipboard manager to
    // take the clipboard over, and serves its reads and everyone else's
    // until nothing keeps the program: the clipboard is another program's
    // now, or the manager said it has it, and no transfer runs. Returns at
    // once when the connection to the X server is gone.
    void ServeAfterClose() noexcept override
    {
        // The windows go first; then a clipboard manager takes the
        // clipboard over, or the program serves it on.
        xcb_flush(qtConnection_);
        std::unique_lock lock(handOverMutex_);
        if (OffersClipboard()) {
            lastActivity_.store(Clock::now().time_since_epoch().count());
            handOverDone_ = false;
            Wake(kHandOver);
        }
        for (;;) {
            if (ended_.load())
                break;
            const bool needed = OffersClipboard() && !managerHasIt_.load();
            if (!needed && !transfersRun_.load())
                break;
            handOverCv_.wait_for(lock, kServeAfterCloseCheck);
        }
    }

private:
    static int IndexOf(QClipboard::Mode mode)
    {
        return mode == QClipboard::Clipboard ? 0 : mode == QClipboard::Selection ? 1 : -1;
    }
    xcb_atom_t AtomOf(int index) const
    {
        return index == 0 ? atoms_[X11Atom::Clipboard] : xcb_atom_t{XCB_ATOM_PRIMARY};
    }

    std::shared_ptr<const X11Offer> OfferFor(xcb_atom_t selection) const
    {
        const std::lock_guard lock(mutex_);
        for (int index = 0; index < 2; ++index)
            if (AtomOf(index) == selection)
                return offered_[static_cast<std::size_t>(index)];
        return nullptr;
    }

    // Asks the owner thread for `what`, from any thread. Also wakes it to
    // read the events another thread's requests may have queued on the
    // connection.
    void Wake(std::uint32_t what)
    {
        wanted_.fetch_or(what);
        const std::uint64_t one = 1;
        // Only a full counter fails, and then the thread is woken already.
        // NOLINTNEXTLINE(readability-implicit-bool-conversion): silences warn_unused_result
        (void)!write(wakeFd_, &one, sizeof one);
    }

    // The owner thread: answers requests until the program stops it. While
    // transfers or a hand-over run it wakes every kBusyWake as well, so that
    // those their readers gave up on are dropped.
    void Serve()
    {
        Clock::time_point lastDrop = Clock::now();
        bool stop = false;
        while (!stop && xcb_connection_has_error(connection_) == 0) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                HandleGuarded(event);
                std::free(event);
            }
            std::uint64_t count = 0;
            if (read(wakeFd_, &count, sizeof count) == sizeof count) {
                const std::uint32_t wanted = wanted_.exchange(0);
                stop = (wanted & kStop) != 0;
                if ((wanted & kCheckOwnership) != 0)
                    runtime::Guarded([this] { CheckOwnership(); });
                if ((wanted & kHandOver) != 0)
                    StartHandOverGuarded();
            }
            const Clock::time_point now = Clock::now();
            if (!HandOverDone() && now - Clock::time_point{Clock::duration(lastActivity_.load())} >= kQuietHandOver)
                FinishHandOver();
            const bool busy = transfers_->Busy() || !HandOverDone();
            if (busy && now - lastDrop >= kBusyWake) {
                transfers_->DropIdle(now);
                lastDrop = now;
            }
            transfersRun_.store(transfers_->Busy());
            xcb_flush(connection_);
            if (stop)
                break;
            // Events already queued are read first, without waiting.
            if (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) {
                HandleGuarded(event);
                std::free(event);
                continue;
            }
            std::array<pollfd, 2> fds{{{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wakeFd_, POLLIN, 0}}};
            constexpr int kBusyWakeMs = static_cast<int>(std::chrono::milliseconds(kBusyWake).count());
            poll(fds.data(), fds.size(), busy ? kBusyWakeMs : -1);
        }
        // The connection broke, or the program ends: nothing more to wait for.
        ended_.store(true);
        FinishHandOver();
    }

    bool HandOverDone()
    {
        const std::lock_guard lock(handOverMutex_);
        return handOverDone_;
    }

    void FinishHandOver()
    {
        {
            const std::lock_guard lock(handOverMutex_);
            handOverDone_ = true;
        }
        handOverCv_.notify_all();
    }

    void Active() { lastActivity_.store(Clock::now().time_since_epoch().count()); }

    // Handles an event; when its answer fails (memory for a step cannot be
    // had), the request it carries is refused, the thread goes on, and the
    // failure is shown from the event loop. Nothing leaves the thread.
    void HandleGuarded(const xcb_generic_event_t* event) noexcept
    {
        if (runtime::Guarded([&] { Handle(event); }))
            return;
        switch (event->response_type & kEventCodeMask) {
        case XCB_SELECTION_REQUEST:
            transfers_->Refuse(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
            break;
        case XCB_PROPERTY_NOTIFY: {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            transfers_->Abandon(notify->window, notify->atom);
            break;
        }
        default:
            break;
        }
    }

    // Starts the hand-over, or ends it at once when that fails.
    void StartHandOverGuarded() noexcept
    {
        if (runtime::Guarded([&] { StartHandOver(); }))
            return;
        FinishHandOver();
    }

    // Other programs' events: data only, whatever they claim.
    void Handle(const xcb_generic_event_t* event)
    {
        switch (event->response_type & kEventCodeMask) {
        case 0: {
            // A request on a window that is gone: drop what was for it.
            const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
            if (error->error_code == XCB_WINDOW)
                transfers_->WindowGone(error->resource_id);
            break;
        }
        case XCB_SELECTION_REQUEST: {
            const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
            transfers_->Answer(*request, OfferFor(request->selection));
            Active();
            break;
        }
        case XCB_SELECTION_CLEAR:
            CheckOwnership();
            break;
        case XCB_SELECTION_NOTIFY: {
            // The manager's reply: a property means it has the clipboard's
            // text, None that it could not take it.
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
            if (notify->selection == atoms_[X11Atom::ClipboardManager]) {
                if (notify->property != XCB_ATOM_NONE)
                    managerHasIt_.store(true);
                FinishHandOver();
            }
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notify->state == XCB_PROPERTY_DELETE) {
                transfers_->PropertyDeleted(notify->window, notify->atom);
                Active();
            }
            break;
        }
        case XCB_DESTROY_NOTIFY:
            transfers_->WindowGone(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
            break;
        default:
            break;
        }
    }

    // Withdraws the offers of the selections another program owns now.
    // Only the offers the query was sent after are withdrawn: a newer one's
    // claim may reach the server after the query (Offer claims under the
    // same lock, so the offers seen here were claimed before it).
    void CheckOwnership()
    {
        std::array<xcb_get_selection_owner_cookie_t, 2> cookies{};
        std::array<std::shared_ptr<const X11Offer>, 2> asked;
        {
            const std::lock_guard lock(mutex_);
            asked = offered_;
            for (int index = 0; index < 2; ++index)
                cookies[static_cast<std::size_t>(index)] = xcb_get_selection_owner(connection_, AtomOf(index));
        }
        for (int index = 0; index < 2; ++index) {
            const auto i = static_cast<std::size_t>(index);
            const ReplyPtr<xcb_get_selection_owner_reply_t> reply(
                xcb_get_selection_owner_reply(connection_, cookies[i], nullptr), &std::free);
            if (reply != nullptr && reply->owner != window_) {
                const std::lock_guard lock(mutex_);
                if (offered_[i] == asked[i])
                    offered_[i].reset();
            }
        }
    }

    // Asks the clipboard manager, if one runs, to save the clipboard's text
    // as UTF8_STRING, when it comes in one property; its SelectionNotify ends
    // the hand-over.
    void StartHandOver()
    {
        const std::shared_ptr<const X11Offer> offer = OfferFor(atoms_[X11Atom::Clipboard]);
        if (offer == nullptr || offer->Text.Size() > handOverMostBytes_) {
            FinishHandOver();
            return;
        }
        const ReplyPtr<xcb_get_selection_owner_reply_t> manager(
            xcb_get_selection_owner_reply(
                connection_, xcb_get_selection_owner(connection_, atoms_[X11Atom::ClipboardManager]), nullptr),
            &std::free);
        if (manager == nullptr || manager->owner == XCB_WINDOW_NONE) {
            FinishHandOver();
            return;
        }
        const xcb_atom_t target = atoms_[X11Atom::Utf8String];
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atoms_[X11Atom::OwnSave], XCB_ATOM_ATOM, 32, 1,
                            &target);
        xcb_convert_selection(connection_, window_, atoms_[X11Atom::ClipboardManager], atoms_[X11Atom::SaveTargets],
                              atoms_[X11Atom::OwnSave], offer->Time);
        xcb_flush(connection_);
        Active();
    }

    // Qt's own connection, flushed before the hand-over at exit.
    xcb_connection_t* qtConnection_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    // The largest text handed over to a clipboard manager: one property.
    std::size_t handOverMostBytes_ = 0;
    X11Atoms atoms_{};
    InputTime inputTime_;
    // What is offered, read by the owner thread, set by the window's thread.
    mutable std::mutex mutex_;
    std::array<std::shared_ptr<const X11Offer>, 2> offered_;
    // The owner thread's own.
    std::unique_ptr<X11TransferTable> transfers_;
    // The program's own requests to the owner thread: Wake's bits, and the
    // eventfd that wakes it for them.
    std::atomic<std::uint32_t> wanted_{0};
    int wakeFd_ = -1;
    std::mutex handOverMutex_;
    std::condition_variable handOverCv_;
    bool handOverDone_ = true;
    std::atomic<Clock::rep> lastActivity_{0};
    // Set by the owner thread for ServeAfterClose: the manager said it has the
    // clipboard; transfers run; the thread has ended.
    std::atomic<bool> managerHasIt_{false};
    std::atomic<bool> transfersRun_{false};
    std::atomic<bool> ended_{false};
    std::thread worker_;
};

} // namespace

std::unique_ptr<SelectionOwner> StartX11Owner()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    // The display the application shows on, whether $DISPLAY or -display
    // named it.
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return nullptr;
    std::string display = X11DisplayName(x11->display());
    if (display.empty())
        display = qgetenv("DISPLAY").toStdString();
    auto started = std::make_unique<X11SelectionOwner>(display, x11->connection());
    if (!started->Working())
        return nullptr;
    // A copy claims the selection at the time of the event that asked for
    // it: the owner watches input from now on.
    app->installEventFilter(started->InputTimes());
    return started;
}

} // namespace selection

#include "X11Selection.moc"

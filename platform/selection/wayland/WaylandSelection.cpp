// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "selection/wayland/WaylandSelection.h"

#include "runtime/OpenFiles.h"
#include "selection/MimeTypes.h"
#include "selection/SelectionReader.h"
#include "selection/wayland/WaylandOffers.h"
#include "selection/wayland/WaylandPastes.h"
#include "selection/wayland/WaylandReadGate.h"
#include "selection/wayland/WaylandTransfers.h"
#include "runtime/Boundary.h"
#include "runtime/FailureSink.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qpa/qplatformnativeinterface.h>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <poll.h>
#include <unistd.h>

#include <wayland-client.h>

#include "primary-selection-unstable-v1-client-protocol.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace selection {

namespace {

using Clock = std::chrono::steady_clock;

// UTF-8 under every name a reader asks for text by.
constexpr std::array<const char*, 4> kTextTypes = {kUtf8TextType, kPlainTextType, "UTF8_STRING", "TEXT"};

// The worker's poll waits at most this long: a backstop against a wake-up
// or an event missed. No deadline hangs on it: a stalled reader is never
// dropped for its time (WaylandTransfers).
constexpr int kLongestPollMs = 1000;
// After the close, how often ServeAfterClose looks again whether anything
// still keeps the program: the worker signals neither a cancelled source
// nor a finished read, and the look costs a lock and two loads.
constexpr auto kServeAfterCloseCheck = std::chrono::milliseconds(20);

constexpr int kClipboard = 0;
constexpr int kPrimary = 1;

int IndexOf(QClipboard::Mode mode)
{
    return mode == QClipboard::Clipboard ? kClipboard : mode == QClipboard::Selection ? kPrimary : -1;
}

class WaylandSelectionOwner;

// One offer made to the compositor: its protocol object and its text.
struct Source {
    WaylandSelectionOwner* Owner;
    int Index;
    std::shared_ptr<const text::EditText> Text;
    wl_data_source* Clipboard = nullptr;
    zwp_primary_selection_source_v1* Primary = nullptr;
};

class WaylandSelectionOwner final : public SelectionOwner, public SelectionReader {
public:
    // On Qt's connection `display`, for `seat`; Working() tells whether the
    // compositor offers what is needed.
    WaylandSelectionOwner(wl_display* display, wl_seat* seat)
        : display_(display), transfers_([] { runtime::ReportOutOfMemoryLater(); })
    {
        queue_ = wl_display_create_queue(display_);
        guard_ = wl_display_create_queue(display_);
        wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (queue_ == nullptr || guard_ == nullptr || wakeFd_ < 0)
            return;
        // Every object of ours is made from this wrapper, and so sends its
        // events to our queue, never to Qt's.
        wrapper_ = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
        if (wrapper_ == nullptr)
            return;
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper_), queue_);
        registry_ = wl_display_get_registry(wrapper_);
        wl_registry_add_listener(registry_, &kRegistryListener, this);
        if (wl_display_roundtrip_queue(display_, queue_) < 0 || manager_ == nullptr)
            return;
        clipboardDevice_ = wl_data_device_manager_get_data_device(manager_, seat);
        wl_data_device_add_listener(clipboardDevice_, &kDataDeviceListener, this);
        if (primaryManager_ != nullptr) {
            primaryDevice_ = zwp_primary_selection_device_manager_v1_get_device(primaryManager_, seat);
            zwp_primary_selection_device_v1_add_listener(primaryDevice_, &kPrimaryDeviceListener, this);
        }
        wl_display_flush(display_);
        worker_ = std::thread([this] { Serve(); });
    }

    WaylandSelectionOwner(const WaylandSelectionOwner&) = delete;
    WaylandSelectionOwner& operator=(const WaylandSelectionOwner&) = delete;
    ~WaylandSelectionOwner() override
    {
        if (worker_.joinable()) {
            stop_ = true;
            Wake();
            worker_.join();
        }
        // The worker is gone: its objects are destroyed here.
        for (const auto& source : sources_)
            DestroyProtocolObject(*source);
        // The offers go before the devices that announced them.
        for (WaylandOffers& each : offers_)
            each.Clear();
        if (primaryDevice_ != nullptr)
            zwp_primary_selection_device_v1_destroy(primaryDevice_);
        if (clipboardDevice_ != nullptr) {
            if (wl_data_device_get_version(clipboardDevice_) >= WL_DATA_DEVICE_RELEASE_SINCE_VERSION)
                wl_data_device_release(clipboardDevice_);
            else
                wl_data_device_destroy(clipboardDevice_);
        }
        if (primaryManager_ != nullptr)
            zwp_primary_selection_device_manager_v1_destroy(primaryManager_);
        if (manager_ != nullptr)
            wl_data_device_manager_destroy(manager_);
        if (registry_ != nullptr)
            wl_registry_destroy(registry_);
        if (wrapper_ != nullptr)
            wl_proxy_wrapper_destroy(wrapper_);
        wl_display_flush(display_);
        if (queue_ != nullptr)
            wl_event_queue_destroy(queue_);
        if (guard_ != nullptr)
            wl_event_queue_destroy(guard_);
        if (wakeFd_ >= 0)
            ::close(wakeFd_);
    }

    bool Working() const noexcept { return worker_.joinable(); }

    // At the serial of the latest input event whatever `time` says: the
    // compositor takes no other.
    bool Offer(QClipboard::Mode mode, text::EditText text, ClaimTime /*time*/) override
    {
        const int index = IndexOf(mode);
        if (index < 0 || (index == kPrimary && primaryDevice_ == nullptr))
            return false;
        // The worker reads it while the window goes on editing its own.
        auto frozen = std::make_shared<const text::EditText>(text.Frozen());
        {
            const std::lock_guard lock(mutex_);
            offered_[static_cast<std::size_t>(index)] = frozen;
            pending_[static_cast<std::size_t>(index)] = Pending{frozen, InputSerial()};
        }
        Wake();
        return true;
    }

    std::optional<text::EditText> Offered(QClipboard::Mode mode) const override
    {
        const int index = IndexOf(mode);
        if (index < 0)
            return std::nullopt;
        const std::lock_guard lock(mutex_);
        const auto& offer = offered_[static_cast<std::size_t>(index)];
        return offer != nullptr ? std::optional<text::EditText>(*offer) : std::nullopt;
    }

    bool OffersClipboard() const override
    {
        const std::lock_guard lock(mutex_);
        return offered_[kClipboard] != nullptr;
    }

    bool Serving() const override { return running_.load() > 0; }

    // Another program's text, asked for through the offer our own device
    // holds (WaylandOffers), read from a pipe by the worker.
    std::uint64_t Read(QClipboard::Mode mode, Done done) override
    {
        const int index = IndexOf(mode);
        if (index < 0 || (index == kPrimary && primaryDevice_ == nullptr))
            return 0;
        std::uint64_t id = 0;
        {
            const std::lock_guard lock(mutex_);
            id = ++lastPaste_;
            Paste paste;
            paste.Id = id;
            paste.Index = index;
            paste.Done = std::move(done);
            askedPastes_.push_back(std::move(paste));
        }
        Wake();
        return id;
    }

    void Cancel(std::uint64_t id) override
    {
        {
            const std::lock_guard lock(mutex_);
            cancelledPastes_.push_back(id);
        }
        Wake();
    }

    // After the close, the windows gone: serves the selections on Qt's
    // connection (the one that set them) until nothing keeps the program:
    // the clipboard is another program's now (the compositor cancelled our
    // source; a clipboard manager that took it sets its own) and no read
    // runs. Returns at once when the connection to the compositor is gone.
    void ServeAfterClose() noexcept override
    {
        // The windows go first; then the selections are served on.
        wl_display_flush(display_);
        while (!ended_.load() && (OffersClipboard() || running_.load() > 0))
            std::this_thread::sleep_for(kServeAfterCloseCheck);
    }

private:
    struct Pending {
        std::shared_ptr<const text::EditText> Text;
        std::uint32_t Serial = 0;
    };

    // A paste asked for by the window's thread.
    struct Paste {
        std::uint64_t Id = 0;
        int Index = kClipboard;
        SelectionReader::Done Done;
    };

    // The serial of the latest input event: a copy sets the selection with
    // the serial of the key press or click that asked for it.
    static std::uint32_t InputSerial()
    {
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        return native != nullptr ? static_cast<std::uint32_t>(
                                       reinterpret_cast<quintptr>(native->nativeResourceForIntegration("serial")))
                                 : 0;
    }

    // Wakes the worker: only this program can, through its own eventfd.
    void Wake() const
    {
        const std::uint64_t one = 1;
        while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    // ---- the worker ---------------------------------------------------------

    void Serve()
    {
        WaylandTransfers::BlockBrokenPipeSignal();
        // Qt's threads prepare to read only while this one is prepared.
        readgate::Begin();
        std::vector<pollfd> fds;
        while (!stop_) {
            // Memory that cannot be had here ends no more than what needed
            // it: the failure is shown from the event loop, and the worker
            // goes on.
            bool connected = true;
            runtime::Guarded([&] { connected = ServeOnce(fds); });
            if (!connected)
                break;
        }
        // The compositor is gone, or the program stops the worker.
        readgate::End();
        ended_.store(true);
    }

    // One round: events, the pipes that take bytes, wakes. False when the
    // connection to the compositor is broken.
    bool ServeOnce(std::vector<pollfd>& fds)
    {
        // Prepared to read (on a queue that never has events, so that it
        // always can be), this thread holds back every read of the
        // connection, Qt's too: no descriptor comes in while the events
        // already read for our queue are handled, the pipes written and the
        // reserve of descriptors kept. Readers' descriptors come in only
        // with one read between two rounds, a few dozen at a time: from
        // this thread's read to its next prepare, Qt's threads wait to
        // prepare (WaylandReadGate.h).
        while (wl_display_prepare_read_queue(display_, guard_) != 0)
            if (wl_display_dispatch_queue_pending(display_, guard_) < 0)
                return false;
        readgate::Prepared();
        try {
            if (wl_display_dispatch_queue_pending(display_, queue_) < 0) {
                readgate::Reading();
                wl_display_cancel_read(display_);
                return false;
            }
            if (std::exchange(pastesAsked_, false))
                TakePastes();
            const Clock::time_point now = Clock::now();
            transfers_.Serve(fds.size() > 2 ? fds.data() + 2 : nullptr, polled_ ? transferFds_ : 0, now);
            transfers_.KeepReserve();
            pastes_.Serve(now);
            running_.store(static_cast<int>(transfers_.Count()));
            fds.clear();
            polled_ = false;
            fds.push_back(pollfd{wl_display_get_fd(display_), POLLIN, 0});
            fds.push_back(pollfd{wakeFd_, POLLIN, 0});
            transfers_.AddPollFds(fds);
            transferFds_ = fds.size() - 2;
            // After the transfers' (whose results they take by position);
            // the pastes are read each round, whatever poll said.
            pastes_.AddPollFds(fds);
        } catch (...) {
            // A read prepared is always ended.
            readgate::Reading();
            wl_display_cancel_read(display_);
            throw;
        }
        wl_display_flush(display_);
        const int ready = ::poll(fds.data(), fds.size(), kLongestPollMs);
        polled_ = ready > 0;
        readgate::Reading();
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
            if (wl_display_read_events(display_) < 0)
                return false;
        } else {
            wl_display_cancel_read(display_);
        }
        // What was read is handled in the next round, held back again.
        if ((fds[0].revents & (POLLERR | POLLHUP)) != 0)
            return false;
        if ((fds[1].revents & POLLIN) != 0) {
            // The eventfd's count is only a wake-up: what to do is in the
            // pending selections, and a failed read leaves it to the next.
            std::uint64_t count = 0;
            if (::read(wakeFd_, &count, sizeof count) < 0)
                count = 0;
            SetPendingSelections();
            // Taken after the events just read are handled (the next
            // round): a selection the compositor sent before the paste was
            // asked for is the one it reads.
            pastesAsked_ = true;
        }
        return true;
    }

    // Starts the pastes asked for since the last wake, ends those cancelled.
    void TakePastes()
    {
        std::vector<Paste> asked;
        std::vector<std::uint64_t> cancelled;
        {
            const std::lock_guard lock(mutex_);
            asked.swap(askedPastes_);
            cancelled.swap(cancelledPastes_);
        }
        for (const std::uint64_t id : cancelled)
            pastes_.Cancel(id);
        for (Paste& paste : asked) {
            const std::optional<OfferedText> type = offers_[static_cast<std::size_t>(paste.Index)].SelectionText();
            std::array<int, 2> ends{-1, -1};
            if (!type || ::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
                DeliverOnGuiThread(std::move(paste.Done), std::nullopt);
                continue;
            }
            // The request carries a duplicate of the write end.
            offers_[static_cast<std::size_t>(paste.Index)].Receive(type->Type, ends[1]);
            ::close(ends[1]);
            pastes_.Start(
                paste.Id, ends[0], type->Latin1,
                [done = std::move(paste.Done)](std::optional<std::string> text) mutable {
                    DeliverOnGuiThread(std::move(done), std::move(text));
                },
                Clock::now());
        }
        wl_display_flush(display_);
    }

    // Offers what the window copied since the last wake.
    void SetPendingSelections()
    {
        std::array<Pending, 2> pending;
        {
            const std::lock_guard lock(mutex_);
            pending = std::exchange(pending_, {});
        }
        for (int index = 0; index < 2; ++index) {
            Pending& each = pending[static_cast<std::size_t>(index)];
            if (each.Text == nullptr)
                continue;
            auto source = std::make_unique<Source>(Source{this, index, std::move(each.Text)});
            if (index == kClipboard) {
                source->Clipboard = wl_data_device_manager_create_data_source(manager_);
                wl_data_source_add_listener(source->Clipboard, &kDataSourceListener, source.get());
                for (const char* type : kTextTypes)
                    wl_data_source_offer(source->Clipboard, type);
                wl_data_device_set_selection(clipboardDevice_, source->Clipboard, each.Serial);
            } else {
                source->Primary = zwp_primary_selection_device_manager_v1_create_source(primaryManager_);
                zwp_primary_selection_source_v1_add_listener(source->Primary, &kPrimarySourceListener, source.get());
                for (const char* type : kTextTypes)
                    zwp_primary_selection_source_v1_offer(source->Primary, type);
                zwp_primary_selection_device_v1_set_selection(primaryDevice_, source->Primary, each.Serial);
            }
            sources_.push_back(std::move(source));
        }
        wl_display_flush(display_);
    }

    // A reader asks for the text of `source`. Called from libwayland's
    // dispatch, which no exception may cross.
    void Send(Source* source, const char* mimeType, int fd) noexcept
    {
        bool text = false;
        for (const char* type : kTextTypes)
            text = text || std::strcmp(type, mimeType) == 0;
        if (!text) {
            ::close(fd);
            return;
        }
        if (!runtime::Guarded([&] { transfers_.Start(fd, source->Text, Clock::now()); }))
            ::close(fd);
    }

    // The compositor no longer shows `source`: another offer replaced it.
    // Its reads in progress go on to their end: a reader that began on it
    // gets all of it, never a silently shortened text.
    void Cancelled(Source* source) noexcept
    {
        {
            const std::lock_guard lock(mutex_);
            auto& offered = offered_[static_cast<std::size_t>(source->Index)];
            if (offered == source->Text)
                offered.reset();
        }
        DestroyProtocolObject(*source);
        std::erase_if(sources_, [&](const std::unique_ptr<Source>& each) { return each.get() == source; });
    }

    static void DestroyProtocolObject(Source& source)
    {
        if (source.Clipboard != nullptr)
            wl_data_source_destroy(source.Clipboard);
        if (source.Primary != nullptr)
            zwp_primary_selection_source_v1_destroy(source.Primary);
        source.Clipboard = nullptr;
        source.Primary = nullptr;
    }

    // ---- listeners ----------------------------------------------------------

    static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version)
    {
        auto* self = static_cast<WaylandSelectionOwner*>(data);
        if (std::strcmp(interface, wl_data_device_manager_interface.name) == 0 && self->manager_ == nullptr)
            self->manager_ = static_cast<wl_data_device_manager*>(wl_registry_bind(
                registry, name, &wl_data_device_manager_interface, std::min<std::uint32_t>(version, 3)));
        else if (std::strcmp(interface, zwp_primary_selection_device_manager_v1_interface.name) == 0 &&
                 self->primaryManager_ == nullptr)
            self->primaryManager_ = static_cast<zwp_primary_selection_device_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_primary_selection_device_manager_v1_interface, 1));
    }
    static void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

    // Other programs' offers reach our devices too: each is kept until the
    // protocol is done with it (WaylandOffers), whatever its type list: an
    // offer destroyed before the selection event that names it arrives
    // (a list longer than one read of the connection) breaks the
    // connection.
    static void DataOffer(void* data, wl_data_device*, wl_data_offer* offer)
    {
        static_cast<WaylandSelectionOwner*>(data)->offers_[kClipboard].Announced(reinterpret_cast<wl_proxy*>(offer));
    }
    static void Enter(void*, wl_data_device*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t, wl_data_offer*) {}
    static void Leave(void*, wl_data_device*) {}
    static void Motion(void*, wl_data_device*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
    static void Drop(void*, wl_data_device*) {}
    static void Selection(void* data, wl_data_device*, wl_data_offer* offer)
    {
        static_cast<WaylandSelectionOwner*>(data)->offers_[kClipboard].Selected(reinterpret_cast<wl_proxy*>(offer));
    }
    static void PrimaryOffer(void* data, zwp_primary_selection_device_v1*, zwp_primary_selection_offer_v1* offer)
    {
        static_cast<WaylandSelectionOwner*>(data)->offers_[kPrimary].Announced(reinterpret_cast<wl_proxy*>(offer));
    }
    static void PrimarySelection(void* data, zwp_primary_selection_device_v1*, zwp_primary_selection_offer_v1* offer)
    {
        static_cast<WaylandSelectionOwner*>(data)->offers_[kPrimary].Selected(reinterpret_cast<wl_proxy*>(offer));
    }

    static void Target(void*, wl_data_source*, const char*) {}
    static void SourceSend(void* data, wl_data_source*, const char* mimeType, std::int32_t fd)
    {
        auto* source = static_cast<Source*>(data);
        source->Owner->Send(source, mimeType, fd);
    }
    static void SourceCancelled(void* data, wl_data_source*)
    {
        auto* source = static_cast<Source*>(data);
        source->Owner->Cancelled(source);
    }
    static void DropPerformed(void*, wl_data_source*) {}
    static void DragFinished(void*, wl_data_source*) {}
    static void Action(void*, wl_data_source*, std::uint32_t) {}
    static void PrimarySend(void* data, zwp_primary_selection_source_v1*, const char* mimeType, std::int32_t fd)
    {
        auto* source = static_cast<Source*>(data);
        source->Owner->Send(source, mimeType, fd);
    }
    static void PrimaryCancelled(void* data, zwp_primary_selection_source_v1*)
    {
        auto* source = static_cast<Source*>(data);
        source->Owner->Cancelled(source);
    }

    static constexpr wl_registry_listener kRegistryListener{&Global, &GlobalRemove};
    static constexpr wl_data_device_listener kDataDeviceListener{&DataOffer, &Enter, &Leave,
                                                                 &Motion,    &Drop,  &Selection};
    static constexpr zwp_primary_selection_device_v1_listener kPrimaryDeviceListener{&PrimaryOffer, &PrimarySelection};
    static constexpr wl_data_source_listener kDataSourceListener{&Target,        &SourceSend,   &SourceCancelled,
                                                                 &DropPerformed, &DragFinished, &Action};
    static constexpr zwp_primary_selection_source_v1_listener kPrimarySourceListener{&PrimarySend, &PrimaryCancelled};

    wl_display* display_;
    wl_event_queue* queue_ = nullptr;
    // No object's events go here: a read is prepared on it.
    wl_event_queue* guard_ = nullptr;
    wl_display* wrapper_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_data_device_manager* manager_ = nullptr;
    zwp_primary_selection_device_manager_v1* primaryManager_ = nullptr;
    wl_data_device* clipboardDevice_ = nullptr;
    zwp_primary_selection_device_v1* primaryDevice_ = nullptr;
    int wakeFd_ = -1;
    // What is offered and what waits to be, set by the window's thread.
    mutable std::mutex mutex_;
    std::array<std::shared_ptr<const text::EditText>, 2> offered_;
    std::array<Pending, 2> pending_;
    std::uint64_t lastPaste_ = 0;
    std::vector<Paste> askedPastes_;
    std::vector<std::uint64_t> cancelledPastes_;
    // The worker's own.
    WaylandTransfers transfers_;
    // Whether the last poll's results are there for the transfers, and how
    // many of its descriptors are theirs.
    bool polled_ = false;
    std::size_t transferFds_ = 0;
    WaylandPastes pastes_{[] { runtime::ReportOutOfMemoryLater(); }};
    bool pastesAsked_ = false;
    std::vector<std::unique_ptr<Source>> sources_;
    // Other programs' offers, by index (kClipboard, kPrimary).
    std::array<WaylandOffers, 2> offers_{WaylandOffers(WaylandOffers::Kind::Clipboard),
                                         WaylandOffers(WaylandOffers::Kind::Primary)};
    // For serving after the close.
    std::atomic<int> running_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::thread worker_;
};

// Qt's platform interface is private to its version: used only with the
// version it was built against.
bool SameQtVersion()
{
    const QByteArray running(qVersion());
    const QByteArray built(QT_VERSION_STR);
    return running.left(running.lastIndexOf('.')) == built.left(built.lastIndexOf('.'));
}

} // namespace

std::unique_ptr<SelectionOwner> StartWaylandOwner()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")) || !SameQtVersion())
        return nullptr;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (native == nullptr)
        return nullptr;
    auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    auto* seat = static_cast<wl_seat*>(native->nativeResourceForIntegration("wl_seat"));
    if (display == nullptr || seat == nullptr)
        return nullptr;
    // Each reader's pipe is a descriptor: their count is bounded by the
    // owner (WaylandTransfers), not by the default soft limit.
    runtime::openfiles::RaiseSoftLimit();
    // Binds to the compositor's clipboard before the first copy.
    auto started = std::make_unique<WaylandSelectionOwner>(display, seat);
    if (!started->Working())
        return nullptr;
    return started;
}

} // namespace selection

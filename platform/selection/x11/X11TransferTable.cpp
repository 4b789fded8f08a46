// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "selection/x11/X11TransferTable.h"

#include "selection/MimeTypes.h"
#include "runtime/Utf8.h"
#include "runtime/Utf8Blocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace selection {

const std::array<const char*, kAtomCount> kX11AtomNames = {
    "CLIPBOARD",    "CLIPBOARD_MANAGER", "TARGETS",        "TIMESTAMP",   "MULTIPLE", "TARGET_SIZES",
    "SAVE_TARGETS", "ATOM_PAIR",         "INTEGER",        "UTF8_STRING", "TEXT",     "INCR",
    kUtf8TextType,  kPlainTextType,      "_MULTIPLES_SAVE"};

X11Offer::Latin1 Latin1FormOf(const text::EditText& text)
{
    bool converts = true;
    bool lead = false; // a C2 or C3 byte waits for its second byte
    std::size_t leads = 0;
    text.ForEachRun(0, text.Size(), [&](std::string_view run) {
        const auto* p = reinterpret_cast<const unsigned char*>(run.data());
        const unsigned char* const end = p + run.size();
        while (p < end) {
            // Sixteen bytes at a time where they are ASCII, or eight
            // characters from U+0080 to U+00FF.
            if (!lead && end - p >= static_cast<std::ptrdiff_t>(runtime::utf8::block::kSize)) {
                if (runtime::utf8::block::Ascii(p)) {
                    p += runtime::utf8::block::kSize;
                    continue;
                }
                if (runtime::utf8::block::TwoByteSequences(p, 0xC2, 0xC3)) {
                    p += runtime::utf8::block::kSize;
                    leads += runtime::utf8::block::kSize / 2;
                    continue;
                }
            }
            const unsigned char byte = *p++;
            if (lead) {
                if (!runtime::utf8::IsContinuation(byte))
                    return converts = false;
                lead = false;
            } else if (byte >= 0x80) {
                if (byte != 0xC2 && byte != 0xC3)
                    return converts = false;
                lead = true;
                ++leads;
            }
        }
        return true;
    });
    converts = converts && !lead;
    return {converts, converts ? text.Size() - leads : 0};
}

void AppendLatin1(std::string_view utf8, std::string& out)
{
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80 || i + 1 == utf8.size()) {
            out.push_back(static_cast<char>(byte));
            continue;
        }
        const auto next = static_cast<unsigned char>(utf8[++i]);
        out.push_back(static_cast<char>(((byte & 0x03) << 6) | (next & 0x3F)));
    }
}

namespace {

const X11Offer::Latin1& Latin1Of(const X11Offer& offer)
{
    if (!offer.Latin1Form)
        offer.Latin1Form = Latin1FormOf(offer.Text);
    return *offer.Latin1Form;
}

} // namespace

std::vector<xcb_atom_t> X11TransferTable::TextTargets(const X11Offer& offer) const
{
    std::vector<xcb_atom_t> targets{atoms_[X11Atom::Utf8String], atoms_[X11Atom::MimeUtf8], atoms_[X11Atom::MimePlain],
                                    atoms_[X11Atom::Text]};
    if (Latin1Of(offer).Converts)
        targets.push_back(XCB_ATOM_STRING);
    return targets;
}

std::vector<xcb_atom_t> X11TransferTable::Targets(const X11Offer& offer) const
{
    std::vector<xcb_atom_t> targets{atoms_[X11Atom::Targets], atoms_[X11Atom::Timestamp], atoms_[X11Atom::Multiple],
                                    atoms_[X11Atom::TargetSizes]};
    const std::vector<xcb_atom_t> text = TextTargets(offer);
    targets.insert(targets.end(), text.begin(), text.end());
    return targets;
}

void X11TransferTable::Notify(const xcb_selection_request_event_t& request, xcb_atom_t property) noexcept
{
    // Events are sent as 32 bytes, whatever their structure's size.
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    char event[32] = {};
    std::memcpy(event, &notify, sizeof notify);
    xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
    xcb_flush(connection_);
}

void X11TransferTable::Answer(const xcb_selection_request_event_t& request,
                              const std::shared_ptr<const X11Offer>& offer)
{
    // A request from before the selection was claimed asks for an older
    // content: refused, as is everything when nothing is offered.
    const bool older = request.time != XCB_CURRENT_TIME && offer != nullptr && offer->Time != XCB_CURRENT_TIME &&
                       request.time < offer->Time;
    if (request.owner != window_ || offer == nullptr || older) {
        Notify(request, XCB_ATOM_NONE);
        return;
    }
    if (request.target == atoms_[X11Atom::Multiple]) {
        AnswerMultiple(request, offer);
        return;
    }
    // Old clients name no property: the target serves as one.
    const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
    std::size_t budget = SIZE_MAX;
    Notify(request,
           Convert(request.requestor, request.target, property, offer, budget) ? property : xcb_atom_t{XCB_ATOM_NONE});
}

void X11TransferTable::AnswerMultiple(const xcb_selection_request_event_t& request,
                                      const std::shared_ptr<const X11Offer>& offer)
{
    if (request.property == XCB_ATOM_NONE) {
        Notify(request, XCB_ATOM_NONE);
        return;
    }
    // The pairs of target and property the requestor wants converted; more
    // than kMostMultiplePairs are refused whole.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, request.requestor, request.property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                         static_cast<std::uint32_t>(kMostMultiplePairs * 2)),
        nullptr);
    std::vector<xcb_atom_t> pairs;
    if (reply != nullptr && reply->format == 32 && reply->bytes_after == 0) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        pairs.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    pairs.resize(pairs.size() / 2 * 2);
    if (pairs.empty()) {
        Notify(request, XCB_ATOM_NONE);
        return;
    }
    // In order; a conversion that fails, or that the budget has no room
    // for, has its property replaced by None.
    std::size_t budget = kMultipleBudget;
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        const bool done = pairs[i] != atoms_[X11Atom::Multiple] && pairs[i + 1] != XCB_ATOM_NONE &&
                          Convert(request.requestor, pairs[i], pairs[i + 1], offer, budget);
        if (!done)
            pairs[i + 1] = XCB_ATOM_NONE;
    }
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                        atoms_[X11Atom::AtomPair], 32, static_cast<std::uint32_t>(pairs.size()), pairs.data());
    Notify(request, request.property);
}

bool X11TransferTable::Convert(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property,
                               const std::shared_ptr<const X11Offer>& offer, std::size_t& budget)
{
    const auto put = [&](xcb_atom_t type, std::uint8_t format, std::size_t count, const void* data) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, type, format,
                            static_cast<std::uint32_t>(count), data);
    };
    // What a conversion puts into the property (an incremental one its
    // first step), taken from the budget; false when it has no room.
    const auto take = [&budget](std::size_t bytes) {
        if (bytes > budget)
            return false;
        budget -= bytes;
        return true;
    };
    if (target == atoms_[X11Atom::Targets]) {
        const std::vector<xcb_atom_t> targets = Targets(*offer);
        if (!take(targets.size() * 4))
            return false;
        put(XCB_ATOM_ATOM, 32, targets.size(), targets.data());
        return true;
    }
    if (target == atoms_[X11Atom::Timestamp]) {
        const std::uint32_t time = offer->Time;
        if (!take(4))
            return false;
        put(atoms_[X11Atom::Integer], 32, 1, &time);
        return true;
    }
    const std::vector<xcb_atom_t> text = TextTargets(*offer);
    if (target == atoms_[X11Atom::TargetSizes]) {
        // Pairs of a text target and the length of its data in bytes.
        std::vector<std::uint32_t> sizes;
        for (const xcb_atom_t each : text) {
            const std::size_t size = each == XCB_ATOM_STRING ? Latin1Of(*offer).Size : offer->Text.Size();
            sizes.push_back(each);
            sizes.push_back(static_cast<std::uint32_t>(std::min<std::size_t>(size, UINT32_MAX)));
        }
        if (!take(sizes.size() * 4))
            return false;
        put(atoms_[X11Atom::Integer], 32, sizes.size(), sizes.data());
        return true;
    }
    if (std::find(text.begin(), text.end(), target) == text.end())
        return false;
    // TEXT asks the owner to choose: UTF-8, as everything here is; STRING
    // is Latin-1.
    const bool latin1 = target == XCB_ATOM_STRING;
    const xcb_atom_t type = target == atoms_[X11Atom::Text] ? atoms_[X11Atom::Utf8String] : target;
    const text::EditText& source = offer->Text;
    const std::size_t size = latin1 ? Latin1Of(*offer).Size : source.Size();
    if (!take(std::min(size, stepBytes_)))
        return false;
    if (size <= stepBytes_) {
        step_.clear();
        if (latin1)
            AppendLatin1(source.Bytes(), step_);
        else
            source.ForEachRun(0, source.Size(), [&](std::string_view run) {
                step_.append(run);
                return true;
            });
        put(type, 8, step_.size(), step_.data());
        return true;
    }
    // Incrementally: the size first; each time the requestor deletes the
    // property, the next step, and an empty one at the end.
    const auto lowerBound = static_cast<std::uint32_t>(std::min<std::size_t>(size, UINT32_MAX));
    put(atoms_[X11Atom::Incr], 32, 1, &lowerBound);
    StartTransfer({requestor, property, type, latin1, offer, 0, std::chrono::steady_clock::now()});
    return true;
}

void X11TransferTable::StartTransfer(Transfer transfer)
{
    const Key key{transfer.Requestor, transfer.Property};
    // A new request on the same window and property replaces the old one.
    if (const auto it = transfers_.find(key); it != transfers_.end()) {
        it->second = std::move(transfer);
        return;
    }
    const std::uint32_t client = ClientOf(transfer.Requestor);
    if (const auto it = clients_.find(client); it != clients_.end() && it->second >= kMostClientTransfers)
        DropLongestWaiting(true, client);
    if (transfers_.size() >= kMostTransfers)
        DropLongestWaiting(false, 0);
    // Every allocation first, so that one that fails leaves the counts as
    // they were (at worst an entry of 0 for a window or client that has no
    // transfer yet, which the next one counts from).
    std::size_t& watchers = windows_[transfer.Requestor];
    std::size_t& transfers = clients_[client];
    const xcb_window_t requestor = transfer.Requestor;
    transfers_.emplace(key, std::move(transfer));
    if (watchers++ == 0)
        Watch(requestor, true);
    ++transfers;
}

void X11TransferTable::DropLongestWaiting(bool ofClient, std::uint32_t client)
{
    auto longest = transfers_.end();
    for (auto it = transfers_.begin(); it != transfers_.end(); ++it)
        if ((!ofClient || ClientOf(it->first.first) == client) &&
            (longest == transfers_.end() || it->second.LastStep < longest->second.LastStep))
            longest = it;
    if (longest != transfers_.end())
        Remove(longest);
}

void X11TransferTable::Watch(xcb_window_t window, bool on)
{
    const std::uint32_t mask =
        on ? std::uint32_t{XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY} : std::uint32_t{0};
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
}

X11TransferTable::Transfers::iterator X11TransferTable::Remove(Transfers::iterator at)
{
    const xcb_window_t window = at->first.first;
    if (const auto client = clients_.find(ClientOf(window)); client != clients_.end() && --client->second == 0)
        clients_.erase(client);
    if (const auto watched = windows_.find(window); watched != windows_.end() && --watched->second == 0) {
        windows_.erase(watched);
        Watch(window, false);
    }
    return transfers_.erase(at);
}

void X11TransferTable::PropertyDeleted(xcb_window_t window, xcb_atom_t property)
{
    const auto it = transfers_.find(Key{window, property});
    if (it == transfers_.end())
        return;
    Transfer& transfer = it->second;
    const text::EditText& source = transfer.Offer->Text;
    std::size_t length = std::min(stepBytes_, source.Size() - transfer.Read);
    const char* data = nullptr;
    step_.clear();
    if (transfer.Latin1) {
        // Whole characters only: a first byte at the end waits for the next step.
        std::string bytes = source.Bytes(transfer.Read, length);
        if (!bytes.empty() && transfer.Read + length < source.Size() &&
            (static_cast<unsigned char>(bytes.back()) & 0xC0) == 0xC0) {
            bytes.pop_back();
            --length;
        }
        AppendLatin1(bytes, step_);
        data = step_.data();
    } else {
        // A step inside one stored piece goes out from the text itself;
        // anything else is gathered, since a generated run's bytes last only
        // while they are visited.
        const std::string_view stored = source.StoredRange(transfer.Read, length);
        if (stored.empty()) {
            source.ForEachRun(transfer.Read, length, [&](std::string_view run) {
                step_.append(run);
                return true;
            });
            data = step_.data();
        } else {
            data = stored.data();
        }
    }
    const std::size_t bytes = transfer.Latin1 ? step_.size() : length;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, transfer.Type, 8,
                        static_cast<std::uint32_t>(bytes), data != nullptr ? data : "");
    transfer.Read += length;
    transfer.LastStep = std::chrono::steady_clock::now();
    if (length == 0)
        Remove(it);
    xcb_flush(connection_);
}

void X11TransferTable::Abandon(xcb_window_t window, xcb_atom_t property) noexcept
{
    if (const auto it = transfers_.find(Key{window, property}); it != transfers_.end())
        Remove(it);
    xcb_flush(connection_);
}

void X11TransferTable::WindowGone(xcb_window_t window)
{
    // The window is no more: nothing to unwatch on it.
    windows_.erase(window);
    auto it = transfers_.lower_bound(Key{window, 0});
    while (it != transfers_.end() && it->first.first == window) {
        if (const auto client = clients_.find(ClientOf(window)); client != clients_.end() && --client->second == 0)
            clients_.erase(client);
        it = transfers_.erase(it);
    }
}

void X11TransferTable::DropIdle(std::chrono::steady_clock::time_point now)
{
    for (auto it = transfers_.begin(); it != transfers_.end();)
        it = now - it->second.LastStep > kIdleTransfer ? Remove(it) : std::next(it);
    xcb_flush(connection_);
}

} // namespace selection

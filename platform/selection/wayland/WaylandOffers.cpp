// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "selection/wayland/WaylandOffers.h"

#include "selection/MimeTypes.h"

#include "primary-selection-unstable-v1-client-protocol.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace selection {

namespace {

// The text types asked for, preferred first.
constexpr std::array<OfferedText, 4> kTextTypes{{
    {kUtf8TextType, false},
    {"UTF8_STRING", false},
    {kPlainTextType, false},
    {"STRING", true},
}};

} // namespace

// Both listeners end up here. `data` is the Offer that Announced registered with the proxy. Types
// outside the table leave no trace, and a type named twice sets the same bit again. "text/plain"
// stands at index 2, so it adds 4 to Types.
void WaylandOffers::Type(void* data, wl_proxy* /*offer*/, const char* type)
{
    auto* offer = static_cast<Offer*>(data);
    if (type == nullptr)
        return;
    for (std::size_t i = 0; i < kTextTypes.size(); ++i)
        if (std::strcmp(kTextTypes[i].Type, type) == 0)
            offer->Types |= 1U << i;
}

void WaylandOffers::DataOfferType(void* data, wl_data_offer* offer, const char* type)
{
    Type(data, reinterpret_cast<wl_proxy*>(offer), type);
}

void WaylandOffers::PrimaryOfferType(void* data, zwp_primary_selection_offer_v1* offer, const char* type)
{
    Type(data, reinterpret_cast<wl_proxy*>(offer), type);
}

void WaylandOffers::Announced(wl_proxy* proxy)
{
    if (proxy == nullptr)
        return;
    // On the heap, because libwayland keeps the raw pointer as the listener's data: the Offer must
    // stay at its address while its unique_ptr moves from the vector to selection_.
    auto offer = std::make_unique<Offer>(Offer{proxy, ++sequence_});
    if (kind_ == Kind::Clipboard) {
        // Static, since libwayland stores the listener's address and reads it at each later event.
        static constexpr wl_data_offer_listener kListener{&DataOfferType, &SourceActions, &Action};
        wl_data_offer_add_listener(reinterpret_cast<wl_data_offer*>(proxy), &kListener, offer.get());
    } else {
        static constexpr zwp_primary_selection_offer_v1_listener kListener{&PrimaryOfferType};
        zwp_primary_selection_offer_v1_add_listener(reinterpret_cast<zwp_primary_selection_offer_v1*>(proxy),
                                                    &kListener, offer.get());
    }
    // New offers go to the back, so the front is the oldest: a fifth announcement destroys the
    // first.
    if (unselected_.size() == kMostUnselected) {
        Destroy(*unselected_.front());
        unselected_.erase(unselected_.begin());
    }
    unselected_.push_back(std::move(offer));
}

void WaylandOffers::Selected(wl_proxy* proxy)
{
    // A destroyed offer reaches us as null: the selection is none we know.
    std::unique_ptr<Offer> next;
    const auto named = std::find_if(unselected_.begin(), unselected_.end(),
                                    [&](const std::unique_ptr<Offer>& each) { return each->Proxy == proxy; });
    if (proxy != nullptr && named != unselected_.end()) {
        next = std::move(*named);
        unselected_.erase(named);
    } else if (proxy != nullptr && selection_ != nullptr && selection_->Proxy == proxy) {
        // The current selection named again stays as it is. Going on with `next` empty would
        // destroy the very offer that is still selected.
        return;
    }
    if (selection_ != nullptr)
        Destroy(*selection_);
    selection_ = std::move(next);
    // Without a selection there is no sequence to compare with, so the offers announced so far
    // stay until a later selection or announcement pushes them out.
    if (selection_ == nullptr)
        return;
    // Those announced before it never became the selection: superseded.
    const std::uint64_t sequence = selection_->Sequence;
    // With 5, 6 and 8 waiting when 7 is selected, 5 and 6 go, while 8 stays: its own selection
    // event may still come.
    std::erase_if(unselected_, [&](const std::unique_ptr<Offer>& each) {
        if (each->Sequence > sequence)
            return false;
        Destroy(*each);
        return true;
    });
}

void WaylandOffers::Clear()
{
    // Each proxy is destroyed before its Offer is freed, as the proxy's listener points at it.
    if (selection_ != nullptr)
        Destroy(*selection_);
    selection_.reset();
    for (const auto& each : unselected_)
        Destroy(*each);
    unselected_.clear();
}

std::optional<OfferedText> WaylandOffers::SelectionText() const
{
    if (selection_ == nullptr)
        return std::nullopt;
    // The lowest set bit wins, which is the table's order of preference. Types of 12 (bits 2 and
    // 3) gives "text/plain", not "STRING".
    for (std::size_t i = 0; i < kTextTypes.size(); ++i)
        if ((selection_->Types & (1U << i)) != 0)
            return kTextTypes[i];
    return std::nullopt;
}

// True means only that the request was queued: it leaves with the next flush of the connection,
// and the other program may still send nothing.
bool WaylandOffers::Receive(const char* type, int fd) const
{
    if (selection_ == nullptr)
        return false;
    if (kind_ == Kind::Clipboard)
        wl_data_offer_receive(reinterpret_cast<wl_data_offer*>(selection_->Proxy), type, fd);
    else
        zwp_primary_selection_offer_v1_receive(reinterpret_cast<zwp_primary_selection_offer_v1*>(selection_->Proxy),
                                               type, fd);
    return true;
}

// Frees the proxy alone; the caller drops the Offer. The cast relies on every offer of one
// instance being of its kind_.
void WaylandOffers::Destroy(Offer& offer) const
{
    if (kind_ == Kind::Clipboard)
        wl_data_offer_destroy(reinterpret_cast<wl_data_offer*>(offer.Proxy));
    else
        zwp_primary_selection_offer_v1_destroy(reinterpret_cast<zwp_primary_selection_offer_v1*>(offer.Proxy));
    offer.Proxy = nullptr;
}

} // namespace selection

// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Other programs' offers as the owner's own data devices hear of them: the
// clipboard's (wl_data_offer) and the primary selection's
// (zwp_primary_selection_offer_v1). An offer lives until the protocol is
// done with it: the selection's offer until a newer selection (or the
// device) replaces it, whatever its type list; one that never becomes a
// selection (a drag's, or one a newer offer supersedes) until a few newer
// ones have come. A type list of any length costs nothing to keep: only
// which text types are among it is remembered.
//
// Used on the owner's thread only, from libwayland's dispatch of its queue.

#include <wayland-client.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct zwp_primary_selection_offer_v1;

namespace selection {

// The type a text is asked in, and how its bytes are read.
struct OfferedText {
    const char* Type;
    // ISO 8859-1 (X11's STRING, offered through XWayland); else UTF-8.
    bool Latin1;
};

class WaylandOffers {
public:
    // Offers announced but not (yet) a selection that are kept at once; an
    // older one beyond them is destroyed.
    static constexpr std::size_t kMostUnselected = 4;

    enum class Kind { Clipboard, Primary };

    explicit WaylandOffers(Kind kind) : kind_(kind) {}
    WaylandOffers(const WaylandOffers&) = delete;
    WaylandOffers& operator=(const WaylandOffers&) = delete;
    // Destroys every offer kept: the device is gone, or about to be.
    ~WaylandOffers() { Clear(); }

    // A new offer (the device's data_offer event): listened to from now on.
    void Announced(wl_proxy* offer);
    // The device's selection event: `offer` (null for none) is the
    // selection now; the one before it, and those announced before it that
    // never became one, are destroyed.
    void Selected(wl_proxy* offer);
    void Clear();

    // The text type to ask the selection for, preferred first; none when
    // there is no selection or it offers no text.
    std::optional<OfferedText> SelectionText() const;
    // Asks the selection's owner to write its text as `type` into `fd` (a
    // duplicate is sent; the caller closes its own). False without a
    // selection.
    bool Receive(const char* type, int fd) const;

private:
    struct Offer {
        wl_proxy* Proxy = nullptr;
        std::uint64_t Sequence = 0;
        // Bits of kTextTypes that the offer announced.
        unsigned Types = 0;
    };

    static void Type(void* data, wl_proxy* offer, const char* type);
    static void DataOfferType(void* data, wl_data_offer* offer, const char* type);
    static void SourceActions(void*, wl_data_offer*, std::uint32_t) {}
    static void Action(void*, wl_data_offer*, std::uint32_t) {}
    static void PrimaryOfferType(void* data, zwp_primary_selection_offer_v1* offer, const char* type);

    void Destroy(Offer& offer) const;

    Kind kind_;
    std::uint64_t sequence_ = 0;
    std::unique_ptr<Offer> selection_;
    std::vector<std::unique_ptr<Offer>> unselected_;
};

} // namespace selection

// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The X11 selection owner's transfer table: its answers to other programs'
// requests (what a selection is converted to, the targets), and the
// incremental transfers in progress. Runs on the owner's thread only.
//
// Everything here comes from other programs and is taken as data only: any
// client can send any event to the owner's window, with any window, property
// and time in it.
//
// A transfer is known by its requestor window and property, and found by
// them in logarithmic time. A new request on the same pair replaces the
// transfer that was there; the requestor windows are watched (their property
// changes and their destruction) while any transfer to them runs; a transfer
// whose reader goes away, makes a write fail or does not take the next step
// for kIdleTransfer is dropped, and with it its share of the text. At most
// kMostClientTransfers run for one client (the windows of one X connection)
// and kMostTransfers in all: a new one beyond either takes the place of the
// one that has waited longest for its next step (that client's own, when its
// share is full), so that a flood of requests costs time in its size and a
// reader that takes its steps is always served.
//
// A MULTIPLE request is read up to kMostMultiplePairs pairs (a longer one is
// refused whole), and its conversions together put at most
// kMultipleBudget bytes into properties: pairs beyond that are refused, their
// property replaced by None in the reply as the conventions say.

#include "text/EditText.h"

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <map>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selection {

// A text on offer, as the owner thread answers from it.
struct X11Offer {
    text::EditText Text;
    // When the selection was claimed for it: the triggering event's time.
    xcb_timestamp_t Time = XCB_CURRENT_TIME;

    // Whether the text converts to Latin-1 (every character below U+0100)
    // and how long it is then; found out on the first STRING or TARGETS
    // request, by the owner thread only.
    struct Latin1 {
        bool Converts;
        std::size_t Size;
    };
    mutable std::optional<Latin1> Latin1Form;
};

enum class X11Atom : std::size_t {
    Clipboard,
    ClipboardManager,
    Targets,
    Timestamp,
    Multiple,
    TargetSizes,
    SaveTargets,
    AtomPair,
    Integer,
    Utf8String,
    Text,
    Incr,
    MimeUtf8,
    MimePlain,
    OwnSave,
};
inline constexpr std::size_t kAtomCount = static_cast<std::size_t>(X11Atom::OwnSave) + 1;

// The atoms as interned on the owner's connection, by name.
struct X11Atoms {
    xcb_atom_t operator[](X11Atom atom) const noexcept { return ByIndex[static_cast<std::size_t>(atom)]; }
    std::array<xcb_atom_t, kAtomCount> ByIndex{};
};

// The names of the atoms, in X11Atom's order.
extern const std::array<const char*, kAtomCount> kX11AtomNames;

// Latin-1 form of a UTF-8 text, as STRING wants it.
X11Offer::Latin1 Latin1FormOf(const text::EditText& text);
// Appends the Latin-1 form of `utf8` (which converts) to `out`.
void AppendLatin1(std::string_view utf8, std::string& out);

class X11TransferTable {
public:
    static constexpr auto kIdleTransfer = std::chrono::seconds(15);
    static constexpr std::size_t kMostClientTransfers = 16;
    static constexpr std::size_t kMostTransfers = 256;
    static constexpr std::size_t kMostMultiplePairs = 4096;
    static constexpr std::size_t kMultipleBudget = std::size_t{16} << 20;

    // `clientMask` is the part of a resource id that tells its client apart
    // (the complement of the setup's resource id mask).
    X11TransferTable(xcb_connection_t* connection, xcb_window_t window, const X11Atoms& atoms, std::size_t stepBytes,
                     std::uint32_t clientMask)
        : connection_(connection), window_(window), atoms_(atoms), stepBytes_(stepBytes), clientMask_(clientMask)
    {
    }

    // Answers a SelectionRequest for a selection whose offer is `offer` (null
    // when the program offers nothing there).
    void Answer(const xcb_selection_request_event_t& request, const std::shared_ptr<const X11Offer>& offer);

    // Refuses a SelectionRequest (its answer could not be made). Allocates
    // nothing.
    void Refuse(const xcb_selection_request_event_t& request) noexcept { Notify(request, XCB_ATOM_NONE); }
    // Ends the transfer to `property` on `window`, if one runs, unfinished
    // (its next step could not be made).
    void Abandon(xcb_window_t window, xcb_atom_t property) noexcept;

    // The requestor deleted `property` on `window`: the next step.
    void PropertyDeleted(xcb_window_t window, xcb_atom_t property);
    // `window` is gone (destroyed, or a request on it failed).
    void WindowGone(xcb_window_t window);
    // Drops the transfers not advanced for kIdleTransfer.
    void DropIdle(std::chrono::steady_clock::time_point now);

    // Whether a transfer runs.
    bool Busy() const noexcept { return !transfers_.empty(); }

    // The text targets served for `offer`, in the order of preference.
    std::vector<xcb_atom_t> TextTargets(const X11Offer& offer) const;

private:
    struct Transfer {
        xcb_window_t Requestor;
        xcb_atom_t Property;
        xcb_atom_t Type;
        bool Latin1;
        std::shared_ptr<const X11Offer> Offer;
        // Bytes of the text sent so far.
        std::size_t Read;
        std::chrono::steady_clock::time_point LastStep;
    };

    using Key = std::pair<xcb_window_t, xcb_atom_t>;
    using Transfers = std::map<Key, Transfer>;

    // Converts to `target` into `property`; false when that target is not
    // served, or when its data would take more than `budget` bytes (then
    // nothing is put). `budget` is lessened by what was put.
    bool Convert(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property,
                 const std::shared_ptr<const X11Offer>& offer, std::size_t& budget);
    void AnswerMultiple(const xcb_selection_request_event_t& request, const std::shared_ptr<const X11Offer>& offer);
    void Notify(const xcb_selection_request_event_t& request, xcb_atom_t property) noexcept;
    void StartTransfer(Transfer transfer);
    void Watch(xcb_window_t window, bool on);
    // Removes the transfer at `at`, and the watch on its window when it was
    // the last one there; returns the next.
    Transfers::iterator Remove(Transfers::iterator at);
    std::uint32_t ClientOf(xcb_window_t window) const noexcept { return window & clientMask_; }
    // Drops the transfer that has waited longest for its next step: of
    // `client` when `ofClient`, else of all. At most kMostTransfers are
    // looked at.
    void DropLongestWaiting(bool ofClient, std::uint32_t client);
    std::vector<xcb_atom_t> Targets(const X11Offer& offer) const;

    xcb_connection_t* connection_;
    xcb_window_t window_;
    const X11Atoms& atoms_;
    std::size_t stepBytes_;
    std::uint32_t clientMask_;
    Transfers transfers_;
    // Transfers by client, and windows by the number of transfers to them.
    std::map<std::uint32_t, std::size_t> clients_;
    std::map<xcb_window_t, std::size_t> windows_;
    std::string step_;
};

} // namespace selection

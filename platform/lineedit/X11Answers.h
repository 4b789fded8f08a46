// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The answers of the edits' X11 selection owner to other programs: what a
// selection is converted to (the targets), and the table of incremental
// transfers in progress. Runs on the owner's thread only.
//
// A transfer is known by its requestor window and property. A new request on
// the same pair replaces the transfer that was there; the requestor windows
// are watched (their property changes and their destruction) while any
// transfer to them runs; a transfer whose reader goes away, makes a write
// fail or does not take the next step for kIdleTransfer is dropped, and with
// it its share of the text.

#include "EditText.h"

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A text on offer, as the owner thread answers from it.
struct X11Offer {
    EditText Text;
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

enum X11Atom {
    kClipboard,
    kClipboardManager,
    kTargets,
    kTimestamp,
    kMultiple,
    kTargetSizes,
    kSaveTargets,
    kAtomPair,
    kInteger,
    kUtf8String,
    kText,
    kIncr,
    kMimeUtf8,
    kMimePlain,
    kOwnStop,
    kOwnWake,
    kOwnSave,
    kAtomCount
};
using X11Atoms = std::array<xcb_atom_t, kAtomCount>;

// The names of the atoms, in X11Atom's order.
extern const std::array<const char*, kAtomCount> kX11AtomNames;

// Latin-1 form of a UTF-8 text, as STRING wants it.
X11Offer::Latin1 Latin1FormOf(const EditText& text);
// Appends the Latin-1 form of `utf8` (which converts) to `out`.
void AppendLatin1(std::string_view utf8, std::string& out);

class X11Answers {
public:
    static constexpr auto kIdleTransfer = std::chrono::seconds(15);

    X11Answers(xcb_connection_t* connection, xcb_window_t window, const X11Atoms& atoms, std::size_t stepBytes)
        : connection_(connection), window_(window), atoms_(atoms), stepBytes_(stepBytes)
    {
    }

    // Answers a SelectionRequest for a selection whose offer is `offer` (null
    // when the program offers nothing there).
    void Answer(const xcb_selection_request_event_t& request, const std::shared_ptr<const X11Offer>& offer);

    // The requestor deleted `property` on `window`: the next step.
    void PropertyDeleted(xcb_window_t window, xcb_atom_t property);
    // `window` is gone (destroyed, or a request on it failed).
    void WindowGone(xcb_window_t window);
    // Drops the transfers not advanced for kIdleTransfer.
    void DropIdle(std::chrono::steady_clock::time_point now);

    bool Busy() const noexcept { return !transfers_.empty(); }
    std::size_t TransferCount() const noexcept { return transfers_.size(); }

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

    // Converts to `target` into `property`; false when that target is not served.
    bool Convert(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property,
                 const std::shared_ptr<const X11Offer>& offer);
    void AnswerMultiple(const xcb_selection_request_event_t& request, const std::shared_ptr<const X11Offer>& offer);
    void Notify(const xcb_selection_request_event_t& request, xcb_atom_t property);
    void StartTransfer(Transfer transfer);
    void Watch(xcb_window_t window, bool on);
    // Removes the transfer at `index`, and the watch on its window when it was
    // the last one there.
    void Remove(std::size_t index);
    std::vector<xcb_atom_t> Targets(const X11Offer& offer) const;

    xcb_connection_t* connection_;
    xcb_window_t window_;
    const X11Atoms& atoms_;
    std::size_t stepBytes_;
    std::vector<Transfer> transfers_;
    std::string step_;
};

// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The program's own side of the clipboard and of the primary selection, as
// the edits and the application see it, whichever display system it runs
// on. Qt's clipboard needs the whole copy as one byte array and writes it
// from the GUI thread; an owner answers other programs' reads from the
// text's pieces, on a thread of its own, with no copy of the text.
//
// One owner runs at a time, on X11 (x11/X11Selection.h) or on Wayland
// (wayland/WaylandSelection.h); SelectionService.h starts, finds and stops
// it. Where none runs, the edits use Qt's clipboard.

#include "text/EditText.h"

#include <QClipboard>

#include <optional>

namespace selection {

// The time a selection is claimed at, which orders the claims of all
// programs.
enum class ClaimTime {
    // That of the latest input event (the key press or click that asked
    // for the copy): a claim older than another program's is refused.
    LastInput,
    // The display server's present time (X11): for a copy no input event of
    // the program asked for (an assistive technology's). On Wayland, where
    // only an input event's serial claims, the same as LastInput.
    Now,
};

class SelectionOwner {
public:
    // Shutdown: what was offered is no longer served; the owner's thread
    // has ended when the destructor returns.
    virtual ~SelectionOwner() = default;

    // Claims the clipboard or the primary selection (`mode`) at `time` and
    // offers `text` there from now on. The claim is made without waiting
    // for the display server; when another program's newer claim wins, the
    // offer is withdrawn (Offered is empty then). False when this owner
    // does not serve `mode`: the caller offers through Qt's clipboard.
    virtual bool Offer(QClipboard::Mode mode, text::EditText text, ClaimTime time) = 0;

    // What this program offers in `mode`, while it still owns it.
    virtual std::optional<text::EditText> Offered(QClipboard::Mode mode) const = 0;

    // Whether the program offers the clipboard's content now.
    virtual bool OffersClipboard() const = 0;
    // Whether it serves a read now (on X11 a clipboard manager's hand-over
    // too).
    virtual bool Serving() const = 0;
    // Whether anything keeps the program after its windows are gone.
    bool KeepsProgram() const { return OffersClipboard() || Serving(); }

    // After the close, the windows gone: hands the clipboard over to a
    // clipboard manager where one runs (X11), and serves the selections
    // until nothing keeps the program any more (KeepsProgram), or the
    // display server is gone.
    virtual void ServeAfterClose() noexcept = 0;

    SelectionOwner(const SelectionOwner&) = delete;
    SelectionOwner& operator=(const SelectionOwner&) = delete;

protected:
    SelectionOwner() = default;
};

} // namespace selection

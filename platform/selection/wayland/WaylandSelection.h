// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The edits' own side of the Wayland clipboard and primary selection.
//
// Qt's Wayland clipboard writes the whole copy into each reader's pipe with
// one blocking write from the GUI thread, from a byte array of the whole
// text: a reader that stalls freezes the window, and every read costs a copy
// of the text. Here the selection is offered on Qt's own connection to the
// compositor, but on an event queue of its own that a thread of its own
// dispatches: it answers each reader from the text's pieces in chunks, as the
// reader's pipe takes them (WaylandTransfers), whatever the window is doing.
//
// Used when the program runs on Wayland and the compositor offers
// wl_data_device_manager (and zwp_primary_selection_device_manager_v1 for the
// primary selection); built only with libwayland-client and Qt's platform
// headers. Elsewhere, and until Start(), Instance() is null, and the edits
// use Qt's clipboard.

#include "text/EditText.h"

#include <QClipboard>

#include <optional>

class WaylandSelection {
public:
    // Starts the one instance when the program runs on Wayland and the owner
    // could be built in; StartEditServices calls it once, after the Qt
    // application is made.
    static void Start();
    // The one instance while it runs, else null.
    static WaylandSelection* Instance() noexcept;
    // After the close, the windows gone: serves the selections on Qt's
    // connection (the one that set them) until nothing keeps the program:
    // the clipboard is another program's and no read runs; or the
    // compositor is gone. Returns at once without an instance.
    static void ServeOn() noexcept;
    // At exit: stops the instance; what it offered is no longer served.
    static void Stop() noexcept;

    // Whether the program offers the clipboard's content now.
    virtual bool OffersClipboard() const = 0;
    // Whether a read of a selection runs now.
    virtual bool Serving() const = 0;

    virtual ~WaylandSelection() = default;

    // Offers `text` as the clipboard's or the primary selection's content
    // from now on. False when that selection is not served here.
    virtual bool Offer(QClipboard::Mode mode, text::EditText text) = 0;

    // What this program offers in `mode`, while it still owns it.
    virtual std::optional<text::EditText> Offered(QClipboard::Mode mode) const = 0;
};

// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The edits' own side of the X11 clipboard and primary selection.
//
// Qt's clipboard needs the whole copy as one byte array when another program
// asks for it, and sends it in increments as large as the X server allows
// (16 MB) from the GUI thread. For texts of a gigabyte and more that holds a
// second copy of the text and makes a paste elsewhere take half as long again
// as it must. Here a thread of its own, on a connection to the X server of its
// own, owns the selection and answers the requests from the text's pieces in
// moderate increments, with no copy of the text, whatever the window is doing.
//
// Only on X11, and built only with libxcb; elsewhere, and until Start(),
// Instance() is null and the edits use Qt's clipboard.

#include "text/EditText.h"

#include <QClipboard>

#include <optional>

class X11Selection {
public:
    // Starts the one instance when the program runs on X11 and the owner
    // could be built in; StartEditServices calls it once, after the Qt
    // application is made.
    static void Start();
    // The one instance while it runs, else null.
    static X11Selection* Instance() noexcept;
    // After the close, the windows gone: asks a clipboard manager to take
    // the clipboard over, and serves the selections (the manager's reads
    // too) until nothing keeps the program: the clipboard is another
    // program's, or the manager said it has it, and no transfer runs; or
    // the X server is gone. Returns at once without an instance.
    static void ServeOn() noexcept;
    // At exit: stops the instance; what it offered is no longer served.
    static void Stop() noexcept;

    // Whether the program offers the clipboard's content now.
    virtual bool OffersClipboard() const = 0;
    // Whether it serves a read now, or a clipboard manager's hand-over.
    virtual bool Serving() const = 0;

    virtual ~X11Selection() = default;

    // Offers `text` as the clipboard's or the primary selection's content
    // from now on, claimed at the time of the last input event (or at the
    // server's current time when `now`). False when the selection could not
    // be taken.
    virtual bool Offer(QClipboard::Mode mode, text::EditText text, bool now) = 0;

    // What this program offers in `mode`, while it still owns it.
    virtual std::optional<text::EditText> Offered(QClipboard::Mode mode) const = 0;
};

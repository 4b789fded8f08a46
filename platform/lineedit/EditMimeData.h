// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The edit's offer on Qt's clipboard.

#include "text/EditText.h"

#include <QMimeData>

namespace lineedit {

// What the edit puts on the clipboard: a copy of the selected part that
// shares the field's buffers, turned into bytes only when someone asks for
// them. Its offer is plain text in UTF-8.
//
// Where the platform writes the bytes out before it returns to the event loop
// (Wayland), a text in one piece is handed over as a byte array over the
// text's own bytes, which this object keeps alive: no copy at all. Otherwise
// the bytes are copied once; when the memory for that cannot be had, the
// other program gets no data (its read ends at once) and "Out of memory." is
// reported to be shown from the event loop (the boundary, Guarded): no
// exception leaves Qt's callbacks.

class EditMimeData final : public QMimeData {
    Q_OBJECT

public:
    explicit EditMimeData(const text::EditText& text);

    const text::EditText& Text() const noexcept { return text_; }

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    text::EditText text_;
    // Whether byte arrays over the text's own bytes may be handed out.
    bool lendBytes_;
};

} // namespace lineedit

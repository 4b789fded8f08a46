// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The edit's offer on Qt's clipboard.

#include "EditText.h"

#include <QMimeData>

// What the edit puts on the clipboard: a copy of the selected part that
// shares the field's buffers, turned into bytes only when someone asks for
// them. Its offer is plain text in UTF-8; no UTF-16 copy of it is ever made.
class EditMimeData final : public QMimeData {
public:
    explicit EditMimeData(EditText text) : text_(std::move(text)) {}

    const EditText& Text() const noexcept { return text_; }

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    EditText text_;
};

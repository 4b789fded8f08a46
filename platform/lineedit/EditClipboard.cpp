// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The edit's side of the clipboard and of the primary selection: copies
// share the text's buffers and become bytes only when someone asks.

#include "lineedit/Edit.h"

#include "lineedit/EditMimeData.h"
#include "lineedit/EditQString.h"
#include "selection/MimeTypes.h"
#include "selection/SelectionService.h"
#include "runtime/MemoryHeadroom.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <optional>

namespace {

// Bytes of a text to insert: one line, as a one-line field holds it. A text
// with line breaks keeps what comes before the first one.
std::string_view FirstLine(std::string_view bytes)
{
    const std::size_t end = bytes.find_first_of("\r\n");
    return end == std::string_view::npos ? bytes : bytes.substr(0, end);
}

// What the program's own selection owner offers in `mode`, while it owns
// it; nothing where none runs.
std::optional<text::EditText> OwnOffer(QClipboard::Mode mode)
{
    const selection::SelectionOwner* owner = selection::RunningOwner();
    return owner != nullptr ? owner->Offered(mode) : std::nullopt;
}

// Offers `part` in `mode`, claimed at `time`. On X11 and Wayland the
// program answers other programs' requests itself; Qt's clipboard is used
// where that is not available. Only one of them offers any copy.
void Offer(QClipboard::Mode mode, const text::EditText& part, selection::ClaimTime time)
{
    selection::SelectionOwner* owner = selection::RunningOwner();
    if (owner != nullptr && owner->Offer(mode, part, time))
        return;
    QGuiApplication::clipboard()->setMimeData(new lineedit::EditMimeData(part), mode);
}

} // namespace

void TEdit::cut()
{
    if (!hasSelectedText())
        return;
    copy();
    controller_.DeleteSelection();
}

void TEdit::copy() const
{
    if (hasSelectedText())
        CopyTo(QClipboard::Clipboard);
}

void TEdit::paste()
{
    PasteFrom(QClipboard::Clipboard);
}

void TEdit::CopyTo(QClipboard::Mode mode) const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr || (mode == QClipboard::Selection && !clipboard->supportsSelection()))
        return;
    Offer(mode, controller_.Text().Part(controller_.SelectionStart(), controller_.SelectionBytes()),
          selection::ClaimTime::LastInput);
}

void TEdit::CopyPart(const text::EditText& part) const
{
    if (QGuiApplication::clipboard() != nullptr)
        Offer(QClipboard::Clipboard, part, selection::ClaimTime::Now);
}

void TEdit::PasteFrom(QClipboard::Mode mode)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return;
    controller_.EndRun();
    // What this program copied is taken over as it is, without a copy.
    if (const std::optional<text::EditText> offered = OwnOffer(mode)) {
        controller_.Insert(*offered);
        return;
    }
    // An empty clipboard brings nothing in, which still replaces a selection.
    const QMimeData* mime = clipboard->mimeData(mode);
    if (const auto* own = qobject_cast<const lineedit::EditMimeData*>(mime)) {
        controller_.Insert(own->Text());
        return;
    }
    QByteArray bytes;
    const QString utf8 = QString::fromLatin1(selection::kUtf8TextType);
    if (mime != nullptr && mime->hasFormat(utf8))
        bytes = mime->data(utf8);
    else if (mime != nullptr && mime->hasText())
        bytes = mime->text().toUtf8();
    const std::string_view line = FirstLine(lineedit::ViewOf(bytes));
    // The edit keeps a copy of what comes in.
    runtime::RequireMemory(line.size());
    if (!line.empty() || hasSelectedText())
        controller_.Insert(line);
}

bool TEdit::CanPaste() const
{
    if (OwnOffer(QClipboard::Clipboard).has_value())
        return true;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    return mime != nullptr && (mime->hasText() || mime->hasFormat(QString::fromLatin1(selection::kUtf8TextType)));
}

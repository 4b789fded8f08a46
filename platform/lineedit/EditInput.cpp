// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// What the edit does with keys and input methods.

#include "Edit.h"

#include "EditKeys.h"
#include "EditQString.h"
#include "EditView.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

#include <algorithm>

bool TEdit::HandleKey(QKeyEvent* event)
{
    const std::optional<KeyAction> action = KeyActionOf(*event);
    if (!action)
        return false;
    const EditText& t = text_;
    // With a selection, Left and Right go to its edge and end it.
    const std::size_t selFrom = std::min(caret_, anchor_);
    const std::size_t selTo = std::max(caret_, anchor_);
    switch (*action) {
    case KeyAction::SelectAll: selectAll(); break;
    case KeyAction::Undo: undo(); break;
    case KeyAction::Copy: copy(); break;
    case KeyAction::Cut: cut(); break;
    case KeyAction::Paste: paste(); break;
    case KeyAction::NextChar: MoveCaret(hasSelectedText() ? selTo : t.NextBoundary(caret_), false); break;
    case KeyAction::PreviousChar: MoveCaret(hasSelectedText() ? selFrom : t.PreviousBoundary(caret_), false); break;
    case KeyAction::SelectNextChar: MoveCaret(t.NextBoundary(caret_), true); break;
    case KeyAction::SelectPreviousChar: MoveCaret(t.PreviousBoundary(caret_), true); break;
    case KeyAction::Start: MoveCaret(0, false); break;
    case KeyAction::End: MoveCaret(t.Size(), false); break;
    case KeyAction::SelectToStart: MoveCaret(0, true); break;
    case KeyAction::SelectToEnd: MoveCaret(t.Size(), true); break;
    case KeyAction::NextWord: MoveCaret(t.NextWordStart(caret_), false); break;
    case KeyAction::PreviousWord: MoveCaret(t.PreviousWordStart(caret_), false); break;
    case KeyAction::SelectNextWord: MoveCaret(t.NextWordStart(caret_), true); break;
    case KeyAction::SelectPreviousWord: MoveCaret(t.PreviousWordStart(caret_), true); break;
    case KeyAction::EraseWordBefore: EraseTo(t.PreviousWordStart(caret_)); break;
    case KeyAction::EraseWordAfter: EraseTo(t.NextWordStart(caret_)); break;
    case KeyAction::EraseNext: EraseTo(t.NextBoundary(caret_)); break;
    case KeyAction::ErasePrevious: EraseTo(t.PreviousBoundary(caret_)); break;
    case KeyAction::Type: {
        const QByteArray bytes = event->text().toUtf8();
        ReplaceSelection(ViewOf(bytes), EditKind::Typing);
        break;
    }
    }
    return true;
}

bool TEdit::event(QEvent* event)
{
    // Keys the edit handles itself are not taken by shortcuts elsewhere.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (KeyActionOf(*key)) {
            key->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void TEdit::keyPressEvent(QKeyEvent* event)
{
    if (HandleKey(event)) {
        event->accept();
        return;
    }
    // Enter, Escape and everything else the edit has no use for go on to the
    // window, which does nothing with them either.
    event->ignore();
}

void TEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // A replacement relative to the caret first (input methods that correct
    // what was typed), then the committed text, then the composition in
    // progress, which is shown at the caret but not part of the text yet.
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        std::size_t from = caret_;
        for (int i = event->replacementStart(); i < 0 && from > 0; ++i)
            from = text_.PreviousBoundary(from);
        std::size_t to = from;
        for (int i = 0; i < event->replacementLength() && to < text_.Size(); ++i)
            to = text_.NextBoundary(to);
        SetSelectionBytes(from, to);
    }
    const QByteArray commit = event->commitString().toUtf8();
    if (!commit.isEmpty() || event->replacementLength() > 0)
        ReplaceSelection(ViewOf(commit), EditKind::Typing);
    preedit_ = event->preeditString();
    preeditCursor_ = static_cast<int>(preedit_.size());
    for (const QInputMethodEvent::Attribute& attribute : event->attributes())
        if (attribute.type == QInputMethodEvent::Cursor)
            preeditCursor_ = attribute.start;
    view_.reset();
    ScrollToCaret();
    update();
    event->accept();
}

QVariant TEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The context around the caret, never the whole text.
    const std::size_t from = text_.BoundaryAtOrBefore(caret_ > kContextBytes / 2 ? caret_ - kContextBytes / 2 : 0);
    const std::size_t to = text_.BoundaryAtOrBefore(std::min(text_.Size(), caret_ + kContextBytes / 2));
    const auto unitsFrom = [&](std::size_t at) {
        return static_cast<int>(ToQString(text_, from, std::clamp(at, from, to)).size());
    };
    switch (query) {
    case Qt::ImEnabled:
        return isEnabled();
    case Qt::ImCursorRectangle: {
        const QRect line = LineRect();
        return QRect(line.x() + std::max(XOf(caret_), 0), line.y(), 1, line.height());
    }
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return unitsFrom(caret_);
    case Qt::ImAnchorPosition:
        return unitsFrom(anchor_);
    case Qt::ImSurroundingText:
        return ToQString(text_, from, to);
    case Qt::ImCurrentSelection:
        return SelectionBytes() <= kContextBytes ? selectedText() : QString();
    case Qt::ImTextBeforeCursor:
        return ToQString(text_, from, caret_);
    case Qt::ImTextAfterCursor:
        return ToQString(text_, caret_, std::max(caret_, to));
    case Qt::ImMaximumTextLength:
        return QVariant();
    case Qt::ImHints:
        return static_cast<int>(inputMethodHints());
    default:
        return QWidget::inputMethodQuery(query);
    }
}

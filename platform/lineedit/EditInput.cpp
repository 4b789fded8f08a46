// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// What the edit does with keys and input methods.

#include "lineedit/Edit.h"

#include "lineedit/EditKeys.h"
#include "lineedit/EditQString.h"
#include "lineedit/EditView.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

#include <algorithm>

bool TEdit::HandleKey(QKeyEvent* event)
{
    const std::optional<lineedit::KeyAction> action = lineedit::KeyActionOf(*event);
    if (!action)
        return false;
    const EditText& t = text_;
    // With a selection, Left and Right go to its edge and end it.
    const std::size_t selFrom = std::min(caret_, anchor_);
    const std::size_t selTo = std::max(caret_, anchor_);
    switch (*action) {
    case lineedit::KeyAction::SelectAll: selectAll(); break;
    case lineedit::KeyAction::Undo: undo(); break;
    case lineedit::KeyAction::Copy: copy(); break;
    case lineedit::KeyAction::Cut: cut(); break;
    case lineedit::KeyAction::Paste: paste(); break;
    case lineedit::KeyAction::NextChar: MoveCaret(hasSelectedText() ? selTo : t.NextBoundary(caret_), false); break;
    case lineedit::KeyAction::PreviousChar: MoveCaret(hasSelectedText() ? selFrom : t.PreviousBoundary(caret_), false); break;
    case lineedit::KeyAction::SelectNextChar: MoveCaret(t.NextBoundary(caret_), true); break;
    case lineedit::KeyAction::SelectPreviousChar: MoveCaret(t.PreviousBoundary(caret_), true); break;
    case lineedit::KeyAction::Start: MoveCaret(0, false); break;
    case lineedit::KeyAction::End: MoveCaret(t.Size(), false); break;
    case lineedit::KeyAction::SelectToStart: MoveCaret(0, true); break;
    case lineedit::KeyAction::SelectToEnd: MoveCaret(t.Size(), true); break;
    case lineedit::KeyAction::NextWord: MoveCaret(t.NextWordStart(caret_), false); break;
    case lineedit::KeyAction::PreviousWord: MoveCaret(t.PreviousWordStart(caret_), false); break;
    case lineedit::KeyAction::SelectNextWord: MoveCaret(t.NextWordStart(caret_), true); break;
    case lineedit::KeyAction::SelectPreviousWord: MoveCaret(t.PreviousWordStart(caret_), true); break;
    case lineedit::KeyAction::EraseWordBefore: EraseTo(t.PreviousWordStart(caret_)); break;
    case lineedit::KeyAction::EraseWordAfter: EraseTo(t.NextWordStart(caret_)); break;
    case lineedit::KeyAction::EraseNext: EraseTo(t.NextBoundary(caret_)); break;
    case lineedit::KeyAction::ErasePrevious: EraseTo(t.PreviousBoundary(caret_)); break;
    case lineedit::KeyAction::Type: {
        const QByteArray bytes = event->text().toUtf8();
        ReplaceSelection(lineedit::ViewOf(bytes), EditKind::Typing);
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
        if (lineedit::KeyActionOf(*key)) {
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
        ReplaceSelection(lineedit::ViewOf(commit), EditKind::Typing);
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
    const std::size_t from = text_.BoundaryAtOrBefore(caret_ > lineedit::kContextBytes / 2 ? caret_ - lineedit::kContextBytes / 2 : 0);
    const std::size_t to = text_.BoundaryAtOrBefore(std::min(text_.Size(), caret_ + lineedit::kContextBytes / 2));
    const auto unitsFrom = [&](std::size_t at) {
        return static_cast<int>(lineedit::ToQString(text_, from, std::clamp(at, from, to)).size());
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
        return lineedit::ToQString(text_, from, to);
    case Qt::ImCurrentSelection:
        return SelectionBytes() <= lineedit::kContextBytes ? selectedText() : QString();
    case Qt::ImTextBeforeCursor:
        return lineedit::ToQString(text_, from, caret_);
    case Qt::ImTextAfterCursor:
        return lineedit::ToQString(text_, caret_, std::max(caret_, to));
    case Qt::ImMaximumTextLength:
        return QVariant();
    case Qt::ImHints:
        return static_cast<int>(inputMethodHints());
    default:
        return QWidget::inputMethodQuery(query);
    }
}

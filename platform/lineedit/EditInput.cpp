// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// What the edit does with keys and input methods.

#include "lineedit/Edit.h"

#include "lineedit/EditKeys.h"
#include "lineedit/EditQString.h"
#include "lineedit/EditView.h"
#include "runtime/Boundary.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <algorithm>

bool TEdit::HandleKey(QKeyEvent* event)
{
    const std::optional<text::KeyAction> action = lineedit::KeyActionOf(*event);
    if (!action)
        return false;
    switch (*action) {
    case text::KeyAction::Copy:
        copy();
        break;
    case text::KeyAction::Cut:
        cut();
        break;
    case text::KeyAction::Paste:
        paste();
        break;
    case text::KeyAction::ContextMenu: {
        // As the Menu key brings it: at the caret.
        const QRect line = view_->LineRect();
        const QPoint at(line.x() + std::clamp(view_->XOf(controller_.Caret()), 0, line.width()), line.bottom());
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, mapToGlobal(at), event->modifiers());
        QApplication::sendEvent(this, &menu);
        break;
    }
    case text::KeyAction::Type: {
        const QByteArray bytes = event->text().toUtf8();
        controller_.Type(lineedit::ViewOf(bytes));
        break;
    }
    default:
        controller_.Perform(*action);
        break;
    }
    return true;
}

bool TEdit::event(QEvent* event)
{
    // Keys the edit handles itself are not taken by shortcuts elsewhere.
    // QWidget::event calls the handlers below, each inside the boundary.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool ours = false;
        runtime::Guarded([&] { ours = lineedit::KeyActionOf(*key).has_value(); });
        if (ours) {
            key->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void TEdit::keyPressEvent(QKeyEvent* event)
{
    runtime::Guarded([&] {
        if (HandleKey(event)) {
            event->accept();
            return;
        }
        // Enter, Escape and everything else the edit has no use for go on to the
        // window, which does nothing with them either.
        event->ignore();
    });
}

void TEdit::inputMethodEvent(QInputMethodEvent* event)
{
    runtime::Guarded([&] {
        // A replacement relative to the caret first (input methods that correct
        // what was typed), then the committed text, then the composition in
        // progress, which is shown at the caret but not part of the text yet.
        const text::EditText& text = controller_.Text();
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            std::size_t from = controller_.Caret();
            for (int i = event->replacementStart(); i < 0 && from > 0; ++i)
                from = text.PreviousBoundary(from);
            std::size_t to = from;
            for (int i = 0; i < event->replacementLength() && to < text.Size(); ++i)
                to = text.NextBoundary(to);
            controller_.Select(from, to);
        }
        const QByteArray commit = event->commitString().toUtf8();
        if (!commit.isEmpty() || event->replacementLength() > 0)
            controller_.Type(lineedit::ViewOf(commit));
        QString preedit = event->preeditString();
        int preeditCursor = static_cast<int>(preedit.size());
        for (const QInputMethodEvent::Attribute& attribute : event->attributes())
            if (attribute.type == QInputMethodEvent::Cursor)
                preeditCursor = attribute.start;
        view_->SetPreedit(std::move(preedit), preeditCursor);
        ScrollToCaret();
        update();
        event->accept();
    });
}

QVariant TEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // A failure answers nothing (an invalid QVariant).
    QVariant answer;
    runtime::Guarded([&] {
        // The context around the caret, never the whole text.
        const text::EditText& text = controller_.Text();
        const std::size_t caret = controller_.Caret();
        const std::size_t anchor = controller_.Anchor();
        const std::size_t half = lineedit::kContextBytes / 2;
        const std::size_t from = text.BoundaryAtOrBefore(caret > half ? caret - half : 0);
        const std::size_t to = text.BoundaryAtOrBefore(std::min(text.Size(), caret + half));
        const auto unitsFrom = [&](std::size_t at) {
            return static_cast<int>(lineedit::ToQString(text, from, std::clamp(at, from, to)).size());
        };
        switch (query) {
        case Qt::ImEnabled:
            answer = isEnabled();
            break;
        case Qt::ImCursorRectangle: {
            const QRect line = view_->LineRect();
            answer = QRect(line.x() + std::max(view_->XOf(caret), 0), line.y(), 1, line.height());
            break;
        }
        case Qt::ImFont:
            answer = font();
            break;
        case Qt::ImCursorPosition:
            answer = unitsFrom(caret);
            break;
        case Qt::ImAnchorPosition:
            answer = unitsFrom(anchor);
            break;
        case Qt::ImSurroundingText:
            answer = lineedit::ToQString(text, from, to);
            break;
        case Qt::ImCurrentSelection:
            answer = controller_.SelectionBytes() <= lineedit::kContextBytes ? selectedText() : QString();
            break;
        case Qt::ImTextBeforeCursor:
            answer = lineedit::ToQString(text, from, caret);
            break;
        case Qt::ImTextAfterCursor:
            answer = lineedit::ToQString(text, caret, std::max(caret, to));
            break;
        case Qt::ImMaximumTextLength:
            answer = QVariant();
            break;
        case Qt::ImHints:
            answer = static_cast<int>(inputMethodHints());
            break;
        default:
            answer = QWidget::inputMethodQuery(query);
            break;
        }
    });
    return answer;
}

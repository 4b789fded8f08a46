// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The one-line edit: what its controller's changes mean on the screen and
// to assistive technology, the mouse, the focus and the context menu. The
// keys, the clipboard and the accessibility adapter have files of their
// own; the editing itself is the controller's. Every handler Qt calls runs
// inside the boundary (Guarded): a failure is shown from the event loop, and
// the next input is handled as usual.

#include "lineedit/Edit.h"

#include "lineedit/EditMenuTexts.h"
#include "lineedit/EditQString.h"
#include "lineedit/EditView.h"
#include "runtime/Boundary.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

#include <algorithm>

namespace {

// The interval of the automatic scrolling while the mouse drags a selection
// past an end of the field.
constexpr int kDragScrollMs = 50;

// A piece of text for an accessibility event: the bytes [from, to) when
// short, else a window at their start. The event's own length is what
// assistive technology reads; the whole text is always there by ranges.
QString EventText(const text::EditText& text, std::size_t from, std::size_t to)
{
    return lineedit::ToQString(text, from, std::min(to, text.BoundaryAtOrBefore(from + lineedit::kContextBytes)));
}

} // namespace

TEdit::TEdit(QWidget* parent)
    : QWidget(parent), controller_(*this), view_(std::make_unique<lineedit::EditView>(*this, controller_))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_MacShowFocusRect);
    setCursor(Qt::IBeamCursor);
    setBackgroundRole(QPalette::Base);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Defined here, where EditView is a complete type: the header only declares its name, and
// unique_ptr needs the full type to delete it.
TEdit::~TEdit() = default;

void TEdit::SetContent(text::EditText text)
{
    controller_.SetText(std::move(text));
}

// ---- what the controller tells -------------------------------------------

void TEdit::TextChanging(const text::EditChange& change)
{
    // Any field's change wins over a paste still on its way.
    DropPaste();
    removed_.clear();
    if (!QAccessible::isActive())
        return;
    const text::EditText& text = controller_.Text();
    removedAt_ = lineedit::Units(text, change.From);
    removed_ = EventText(text, change.From, change.From + change.Removed);
}

void TEdit::TextChanged(const text::EditChange& change)
{
    const text::EditText& text = controller_.Text();
    if (change.What == text::EditChange::Kind::Set)
        view_->ShowFromStart();
    else
        view_->Invalidate();
    ScrollToCaret();
    if (change.What != text::EditChange::Kind::Replaced) {
        // The whole text at once: one update event, and the caret and the
        // selection where the new text puts them.
        update();
        emit textChanged();
        if (QAccessible::isActive()) {
            QAccessibleTextUpdateEvent event(this, 0, removed_, EventText(text, 0, text.Size()));
            QAccessible::updateAccessibility(&event);
        }
        removed_.clear();
        SelectionMoved(change.OldCaret, change.OldAnchor);
        return;
    }
    RestartBlink();
    update();
    emit textChanged();
    emit cursorPositionChanged();
    if (change.OldCaret != change.OldAnchor)
        emit selectionChanged();
    if (QAccessible::isActive()) {
        if (!removed_.isEmpty()) {
            QAccessibleTextRemoveEvent event(this, removedAt_, removed_);
            QAccessible::updateAccessibility(&event);
        }
        if (change.Inserted > 0) {
            QAccessibleTextInsertEvent event(this, removedAt_,
                                             EventText(text, change.From, change.From + change.Inserted));
            QAccessible::updateAccessibility(&event);
        }
    }
    removed_.clear();
}

void TEdit::SelectionMoved(std::size_t oldCaret, std::size_t oldAnchor)
{
    // Scrolls before the test for an unchanged position, so a call that moves nothing still brings
    // the caret back into view.
    ScrollToCaret();
    const std::size_t caret = controller_.Caret();
    if (caret == oldCaret && controller_.Anchor() == oldAnchor)
        return;
    RestartBlink();
    update();
    // The anchor can move alone: going from caret 5, anchor 2 to caret 5, anchor 5 skips this
    // block and signals only the selection below.
    if (caret != oldCaret) {
        emit cursorPositionChanged();
        if (QAccessible::isActive()) {
            QAccessibleTextCursorEvent event(this, lineedit::Units(controller_.Text(), caret));
            QAccessible::updateAccessibility(&event);
        }
    }
    const bool hadSelection = oldCaret != oldAnchor;
    // The primary selection follows every selection the keys, a click or
    // a program make (a drag's when it ends); a collapsed one leaves it.
    if (hasSelectedText() && !dragging_)
        CopyTo(QClipboard::Selection);
    // The old state counts too, so that listeners also hear of a selection that has just
    // collapsed.
    if (hadSelection || hasSelectedText()) {
        emit selectionChanged();
        if (QAccessible::isActive()) {
            QAccessibleTextSelectionEvent event(this, lineedit::Units(controller_.Text(), controller_.SelectionStart()),
                                                lineedit::Units(controller_.Text(), controller_.SelectionEnd()));
            QAccessible::updateAccessibility(&event);
        }
    }
}

void TEdit::ScrollToCaret()
{
    if (view_->ScrollToCaret())
        update();
}

// ---- line-edit calls -------------------------------------------------------

QString TEdit::text() const
{
    return lineedit::ToQString(Content(), 0, Content().Size());
}

void TEdit::setText(const QString& text)
{
    SetContent(text::EditText(text.toStdString()));
}

QString TEdit::selectedText() const
{
    return lineedit::ToQString(Content(), controller_.SelectionStart(), controller_.SelectionEnd());
}

int TEdit::selectionStart() const
{
    if (!hasSelectedText())
        return -1;
    return static_cast<int>(Content().Utf16Offset(controller_.SelectionStart()));
}

int TEdit::cursorPosition() const
{
    return static_cast<int>(Content().Utf16Offset(controller_.Caret()));
}

void TEdit::setSelection(int start, int length)
{
    const auto from = static_cast<std::size_t>(std::max(start, 0));
    const auto to = static_cast<std::size_t>(std::max(0, start + length));
    SetSelectionBytes(Content().ByteOffset(from), Content().ByteOffset(to));
}

void TEdit::selectAll()
{
    controller_.SelectAll();
}

void TEdit::deselect()
{
    controller_.Deselect();
}

void TEdit::SetSelectionBytes(std::size_t anchor, std::size_t caret)
{
    controller_.Select(anchor, caret);
}

void TEdit::ReplaceRange(std::size_t from, std::size_t to, std::string_view with)
{
    controller_.Replace(from, to, with);
}

void TEdit::undo()
{
    controller_.Undo();
}

void TEdit::redo()
{
    controller_.Redo();
}

void TEdit::del()
{
    controller_.DeleteSelection();
}

// Shows the caret at once and starts a fresh blink phase, so it stays visible while it is being
// moved. The flash time covers a full on and off cycle, hence the half: 1000 ms gives a tick every
// 500 ms. With a flash time of 0 or less no timer runs and the caret stays steady.
void TEdit::RestartBlink()
{
    blinkTimer_.stop();
    caretShown_ = true;
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0)
        blinkTimer_.start(flash / 2, this);
}

void TEdit::StopBlink()
{
    // caretShown_ may be left either way. paintEvent also asks for focus and an enabled edit, and
    // RestartBlink sets it again.
    blinkTimer_.stop();
}

void TEdit::timerEvent(QTimerEvent* event)
{
    runtime::Guarded([&] {
        if (event->timerId() == blinkTimer_.timerId()) {
            caretShown_ = !caretShown_;
            update();
        } else if (event->timerId() == dragTimer_.timerId()) {
            DragStep();
        } else {
            QWidget::timerEvent(event);
        }
    });
}

void TEdit::DragStep()
{
    // A release the edit never saw (a popup took it) ends the drag too.
    if ((QGuiApplication::mouseButtons() & Qt::LeftButton) == 0) {
        dragging_ = false;
        StopDragScroll();
        return;
    }
    const QRect line = view_->LineRect();
    const text::EditText& text = controller_.Text();
    if (dragX_ < line.left())
        controller_.MoveTo(text.PreviousBoundary(controller_.Caret()), text::EditController::Selection::Extend);
    else if (dragX_ > line.right())
        controller_.MoveTo(text.NextBoundary(controller_.Caret()), text::EditController::Selection::Extend);
}

void TEdit::StopDragScroll()
{
    dragTimer_.stop();
}

// ---- events ----------------------------------------------------------------

void TEdit::mousePressEvent(QMouseEvent* event)
{
    runtime::Guarded([&] {
        const int x = static_cast<int>(event->position().x());
        const std::optional<quint64> doubleClick = std::exchange(doubleClickTime_, std::nullopt);
        if (event->button() == Qt::LeftButton && doubleClick && IsTripleClick(*event, *doubleClick)) {
            // A third click soon after a double click, where it was: the whole
            // line, as a line edit selects it.
            selectAll();
            event->accept();
        } else if (event->button() == Qt::LeftButton) {
            dragging_ = true;
            controller_.MoveTo(view_->HitTest(x), (event->modifiers() & Qt::ShiftModifier) != 0
                                                      ? text::EditController::Selection::Extend
                                                      : text::EditController::Selection::Collapse);
            dragX_ = x;
            event->accept();
        } else if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
            controller_.MoveTo(view_->HitTest(x), text::EditController::Selection::Collapse);
            PasteFrom(QClipboard::Selection);
            event->accept();
        } else {
            QWidget::mousePressEvent(event);
        }
    });
}

void TEdit::mouseMoveEvent(QMouseEvent* event)
{
    runtime::Guarded([&] {
        if (!dragging_ || (event->buttons() & Qt::LeftButton) == 0)
            return;
        dragX_ = static_cast<int>(event->position().x());
        const QRect line = view_->LineRect();
        if (dragX_ < line.left() || dragX_ > line.right()) {
            if (!dragTimer_.isActive())
                dragTimer_.start(kDragScrollMs, this);
            DragStep();
        } else {
            StopDragScroll();
            controller_.MoveTo(view_->HitTest(dragX_), text::EditController::Selection::Extend);
        }
    });
}

void TEdit::mouseReleaseEvent(QMouseEvent* event)
{
    runtime::Guarded([&] {
        if (event->button() != Qt::LeftButton)
            return QWidget::mouseReleaseEvent(event);
        const bool dragged = dragging_;
        dragging_ = false;
        StopDragScroll();
        if (dragged && hasSelectedText())
            CopyTo(QClipboard::Selection);
    });
}

void TEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    runtime::Guarded([&] {
        if (event->button() != Qt::LeftButton)
            return QWidget::mouseDoubleClickEvent(event);
        controller_.SelectWordAt(view_->HitTest(static_cast<int>(event->position().x())));
        doubleClickAt_ = event->position();
        doubleClickTime_ = event->timestamp();
    });
}

bool TEdit::IsTripleClick(const QMouseEvent& press, quint64 doubleClickTime) const
{
    // By the events' own times, as the window system stamped them: the
    // double click's rule, the same interval and the same distance.
    const QStyleHints* hints = QGuiApplication::styleHints();
    const quint64 after = press.timestamp() - doubleClickTime;
    return press.timestamp() >= doubleClickTime &&
           after < static_cast<quint64>(std::max(hints->mouseDoubleClickInterval(), 0)) &&
           (press.position() - doubleClickAt_).manhattanLength() < hints->startDragDistance();
}

void TEdit::focusInEvent(QFocusEvent* event)
{
    runtime::Guarded([&] {
        // Entering from the keyboard selects the whole text; a click places the
        // caret where it lands.
        const Qt::FocusReason reason = event->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
            selectAll();
        RestartBlink();
        update();
        QWidget::focusInEvent(event);
    });
}

void TEdit::focusOutEvent(QFocusEvent* event)
{
    runtime::Guarded([&] {
        // Leaving for another control ends the selection; the window losing the
        // focus to another window, or a menu popping up, keeps it.
        const Qt::FocusReason reason = event->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && isEnabled() &&
            QApplication::activeModalWidget() == nullptr)
            deselect();
        StopBlink();
        update();
        QWidget::focusOutEvent(event);
    });
}

void TEdit::contextMenuEvent(QContextMenuEvent* event)
{
    runtime::Guarded([&] {
        QMenu menu(this);
        const auto add = [&](const QString& caption, QKeySequence::StandardKey key, bool enabled, auto handler) {
            QAction* action = menu.addAction(caption);
            if (key != QKeySequence::UnknownKey)
                action->setShortcut(QKeySequence(key));
            action->setEnabled(enabled);
            // Run inside QMenu::exec: no failure may leave the slot.
            connect(action, &QAction::triggered, this, [handler] { runtime::Guarded(handler); });
        };
        const bool selection = hasSelectedText();
        const lineedit::EditMenuTexts& texts = lineedit::MenuTextsFor();
        add(texts.Undo, QKeySequence::Undo, isUndoAvailable(), [this] { undo(); });
        add(texts.Redo, QKeySequence::Redo, isRedoAvailable(), [this] { redo(); });
        menu.addSeparator();
        add(texts.Cut, QKeySequence::Cut, selection, [this] { cut(); });
        add(texts.Copy, QKeySequence::Copy, selection, [this] { copy(); });
        add(texts.Paste, QKeySequence::Paste, CanPaste(), [this] { paste(); });
        add(texts.Delete, QKeySequence::UnknownKey, selection, [this] { del(); });
        menu.addSeparator();
        add(texts.SelectAll, QKeySequence::SelectAll,
            !Content().Empty() && controller_.SelectionBytes() != Content().Size(), [this] { selectAll(); });
        menu.exec(event->globalPos());
    });
}

void TEdit::changeEvent(QEvent* event)
{
    runtime::Guarded([&] {
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
            view_->Invalidate();
            ScrollToCaret();
            break;
        case QEvent::EnabledChange:
            if (!isEnabled())
                StopBlink();
            break;
        default:
            break;
        }
        update();
        QWidget::changeEvent(event);
    });
}

void TEdit::resizeEvent(QResizeEvent* event)
{
    runtime::Guarded([&] {
        view_->Invalidate();
        ScrollToCaret();
        QWidget::resizeEvent(event);
    });
}

// ---- the view --------------------------------------------------------------

void TEdit::paintEvent(QPaintEvent*)
{
    runtime::Guarded([&] {
        QPainter painter(this);
        view_->Paint(painter, hasFocus() && caretShown_ && isEnabled());
    });
}

QSize TEdit::sizeHint() const
{
    QSize size;
    runtime::Guarded([&] { size = view_->SizeHint(); });
    return size;
}

QSize TEdit::minimumSizeHint() const
{
    QSize size;
    runtime::Guarded([&] { size = view_->MinimumSizeHint(); });
    return size;
}

QRect TEdit::CharacterRect(std::size_t at) const
{
    return view_->CharacterRect(at);
}

std::pair<std::size_t, std::size_t> TEdit::ViewUnits() const
{
    return view_->ViewUnits();
}

std::size_t TEdit::PositionAt(QPoint point) const
{
    return view_->HitTest(point.x());
}

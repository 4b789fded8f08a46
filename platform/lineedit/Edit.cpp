// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The one-line edit: its text, caret and selection, editing and undo, the
// mouse, the focus and the context menu. The view, the keys, the clipboard
// and the accessibility adapter have files of their own.

#include "lineedit/Edit.h"

#include "lineedit/EditQString.h"
#include "lineedit/EditView.h"
#include "runtime/MemoryHeadroom.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

namespace {

// The interval of the automatic scrolling while the mouse drags a selection
// past an end of the field.
constexpr int kDragScrollMs = 50;

// A piece of text for an accessibility event: the bytes [from, to) when
// short, else a window at their start. The event's own length is what
// assistive technology reads; the whole text is always there by ranges.
QString EventText(const EditText& text, std::size_t from, std::size_t to)
{
    return lineedit::ToQString(text, from, std::min(to, text.BoundaryAtOrBefore(from + lineedit::kContextBytes)));
}

} // namespace

TEdit::TEdit(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_MacShowFocusRect);
    setCursor(Qt::IBeamCursor);
    setBackgroundRole(QPalette::Base);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

TEdit::~TEdit() = default;

std::string TEdit::Text() const
{
    RequireMemory(text_.Size());
    return text_.Str();
}

void TEdit::ReadText(const std::function<bool(std::string_view)>& visit) const
{
    text_.ForEachRun(0, text_.Size(), visit);
}

void TEdit::SetText(std::string text)
{
    if (text_.Equals(text))
        return;
    SetWholeText(EditText(std::move(text)));
}

void TEdit::SetGeneratedText(std::shared_ptr<const GeneratedText> text)
{
    if (!text->Ascii()) {
        SetText(MaterializeText(*text));
        return;
    }
    EditText generated(std::move(text));
    if (text_.Equals(generated))
        return;
    SetWholeText(std::move(generated));
}

std::uint64_t TEdit::MemoryToHold(const GeneratedText& text) const
{
    return text.Ascii() ? 0 : text.Size();
}

void TEdit::SetWholeText(EditText text)
{
    const bool announce = QAccessible::isActive();
    QString removed;
    if (announce)
        removed = EventText(text_, 0, text_.Size());
    const std::size_t oldCaret = caret_;
    const std::size_t oldAnchor = anchor_;
    // The old text goes first, so that the two are never held at once beyond
    // what the undo step or the clipboard still share.
    text_ = EditText();
    undo_.reset();
    text_ = std::move(text);
    caret_ = anchor_ = viewStart_ = 0;
    WholeTextChanged(removed, oldCaret, oldAnchor);
}

void TEdit::WholeTextChanged(const QString& removed, std::size_t oldCaret, std::size_t oldAnchor)
{
    lastEdit_ = EditKind::Other;
    view_.reset();
    ScrollToCaret();
    update();
    emit textChanged();
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(this, 0, removed, EventText(text_, 0, text_.Size()));
        QAccessible::updateAccessibility(&event);
    }
    SelectionMoved(oldCaret, oldAnchor);
}

// ---- line-edit calls -------------------------------------------------------

QString TEdit::text() const
{
    return lineedit::ToQString(text_, 0, text_.Size());
}

QString TEdit::selectedText() const
{
    return lineedit::ToQString(text_, std::min(caret_, anchor_), std::max(caret_, anchor_));
}

int TEdit::selectionStart() const
{
    if (!hasSelectedText())
        return -1;
    return static_cast<int>(text_.Utf16Offset(std::min(caret_, anchor_)));
}

int TEdit::cursorPosition() const
{
    return static_cast<int>(text_.Utf16Offset(caret_));
}

void TEdit::setSelection(int start, int length)
{
    const auto from = static_cast<std::size_t>(std::max(start, 0));
    const auto to = static_cast<std::size_t>(std::max(0, start + length));
    SetSelectionBytes(text_.ByteOffset(from), text_.ByteOffset(to));
}

void TEdit::selectAll()
{
    SetSelectionBytes(0, text_.Size());
}

void TEdit::deselect()
{
    SetSelectionBytes(caret_, caret_);
}

void TEdit::SetSelectionBytes(std::size_t anchor, std::size_t caret)
{
    const std::size_t oldCaret = caret_;
    const std::size_t oldAnchor = anchor_;
    anchor_ = text_.BoundaryAtOrBefore(anchor);
    caret_ = text_.BoundaryAtOrBefore(caret);
    ResetTyping();
    ScrollToCaret();
    SelectionMoved(oldCaret, oldAnchor);
}

// ---- editing ---------------------------------------------------------------

void TEdit::MoveCaret(std::size_t to, bool extend)
{
    const std::size_t oldCaret = caret_;
    const std::size_t oldAnchor = anchor_;
    caret_ = to;
    if (!extend)
        anchor_ = to;
    ResetTyping();
    ScrollToCaret();
    SelectionMoved(oldCaret, oldAnchor);
}

void TEdit::SelectionMoved(std::size_t oldCaret, std::size_t oldAnchor)
{
    if (caret_ == oldCaret && anchor_ == oldAnchor)
        return;
    RestartBlink();
    update();
    if (caret_ != oldCaret) {
        emit cursorPositionChanged();
        if (QAccessible::isActive()) {
            QAccessibleTextCursorEvent event(this, lineedit::Units(text_, caret_));
            QAccessible::updateAccessibility(&event);
        }
    }
    const bool hadSelection = oldCaret != oldAnchor;
    // The primary selection follows every selection the keys, a click or
    // a program make (a drag's when it ends); a collapsed one leaves it.
    if (hasSelectedText() && !dragging_)
        CopyTo(QClipboard::Selection);
    if (hadSelection || hasSelectedText()) {
        emit selectionChanged();
        if (QAccessible::isActive()) {
            QAccessibleTextSelectionEvent event(this, lineedit::Units(text_, std::min(caret_, anchor_)),
                                                lineedit::Units(text_, std::max(caret_, anchor_)));
            QAccessible::updateAccessibility(&event);
        }
    }
}

void TEdit::BeginEdit(EditKind kind)
{
    // A run of typing, or of erasing, is one step to undo, as long as the
    // caret has not been moved in between.
    if (kind != EditKind::Other && lastEdit_ == kind && !hasSelectedText())
        return;
    undo_ = std::make_unique<Snapshot>(Snapshot{text_, caret_, anchor_});
    lastEdit_ = kind;
}

void TEdit::Apply(std::size_t from, std::size_t to, std::string_view bytes, const EditText* text, EditKind kind)
{
    const std::size_t inserted = text != nullptr ? text->Size() : bytes.size();
    if (from == to && inserted == 0)
        return;
    BeginEdit(kind);
    const bool announce = QAccessible::isActive();
    int unitFrom = 0;
    QString removed;
    if (announce) {
        unitFrom = lineedit::Units(text_, from);
        removed = EventText(text_, from, to);
    }
    const bool hadSelection = hasSelectedText();
    if (text != nullptr)
        text_.Replace(from, to - from, *text);
    else
        text_.Replace(from, to - from, bytes);
    caret_ = anchor_ = text_.BoundaryAtOrBefore(from + inserted);
    lastEdit_ = kind;
    view_.reset();
    ScrollToCaret();
    RestartBlink();
    update();
    emit textChanged();
    emit cursorPositionChanged();
    if (hadSelection)
        emit selectionChanged();
    if (announce) {
        if (!removed.isEmpty()) {
            QAccessibleTextRemoveEvent event(this, unitFrom, removed);
            QAccessible::updateAccessibility(&event);
        }
        if (inserted > 0) {
            QAccessibleTextInsertEvent event(this, unitFrom, EventText(text_, from, from + inserted));
            QAccessible::updateAccessibility(&event);
        }
    }
}

void TEdit::ReplaceSelection(std::string_view bytes, EditKind kind)
{
    Apply(std::min(caret_, anchor_), std::max(caret_, anchor_), bytes, nullptr, kind);
}

void TEdit::EraseTo(std::size_t to)
{
    if (hasSelectedText())
        ReplaceSelection({}, EditKind::Other);
    else
        Apply(std::min(caret_, to), std::max(caret_, to), {}, nullptr, EditKind::Erasing);
}

void TEdit::ReplaceRange(std::size_t from, std::size_t to, std::string_view with)
{
    from = text_.BoundaryAtOrBefore(from);
    to = text_.BoundaryAtOrBefore(std::max(from, to));
    ResetTyping();
    Apply(from, to, with, nullptr, EditKind::Other);
}

void TEdit::undo()
{
    if (undo_ == nullptr)
        return;
    // One step, as a classic edit keeps it: undoing again brings the edit back.
    const bool announce = QAccessible::isActive();
    QString removed;
    if (announce)
        removed = EventText(text_, 0, text_.Size());
    Snapshot current{text_, caret_, anchor_};
    text_ = undo_->Text;
    const std::size_t oldCaret = caret_;
    const std::size_t oldAnchor = anchor_;
    caret_ = undo_->Caret;
    anchor_ = undo_->Anchor;
    *undo_ = std::move(current);
    WholeTextChanged(removed, oldCaret, oldAnchor);
}

void TEdit::del()
{
    if (hasSelectedText())
        ReplaceSelection({}, EditKind::Other);
}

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
    blinkTimer_.stop();
}

void TEdit::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == blinkTimer_.timerId()) {
        caretShown_ = !caretShown_;
        update();
    } else if (event->timerId() == dragTimer_.timerId()) {
        DragStep();
    } else {
        QWidget::timerEvent(event);
    }
}

void TEdit::DragStep()
{
    // A release the edit never saw (a popup took it) ends the drag too.
    if ((QGuiApplication::mouseButtons() & Qt::LeftButton) == 0) {
        dragging_ = false;
        StopDragScroll();
        return;
    }
    const QRect line = LineRect();
    if (dragX_ < line.left())
        MoveCaret(text_.PreviousBoundary(caret_), true);
    else if (dragX_ > line.right())
        MoveCaret(text_.NextBoundary(caret_), true);
}

void TEdit::StopDragScroll()
{
    dragTimer_.stop();
}

// ---- events ----------------------------------------------------------------

void TEdit::mousePressEvent(QMouseEvent* event)
{
    const int x = static_cast<int>(event->position().x());
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        MoveCaret(HitTest(x), (event->modifiers() & Qt::ShiftModifier) != 0);
        dragX_ = x;
        event->accept();
    } else if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        MoveCaret(HitTest(x), false);
        PasteFrom(QClipboard::Selection);
        event->accept();
    } else {
        QWidget::mousePressEvent(event);
    }
}

void TEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_ || (event->buttons() & Qt::LeftButton) == 0)
        return;
    dragX_ = static_cast<int>(event->position().x());
    const QRect line = LineRect();
    if (dragX_ < line.left() || dragX_ > line.right()) {
        if (!dragTimer_.isActive())
            dragTimer_.start(kDragScrollMs, this);
        DragStep();
    } else {
        StopDragScroll();
        MoveCaret(HitTest(dragX_), true);
    }
}

void TEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const bool dragged = dragging_;
    dragging_ = false;
    StopDragScroll();
    if (dragged && hasSelectedText())
        CopyTo(QClipboard::Selection);
}

void TEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    std::size_t from = 0;
    std::size_t to = 0;
    text_.WordAround(HitTest(static_cast<int>(event->position().x())), from, to);
    SetSelectionBytes(from, to);
}

void TEdit::focusInEvent(QFocusEvent* event)
{
    // Entering from the keyboard selects the whole text; a click places the
    // caret where it lands.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
        selectAll();
    RestartBlink();
    update();
    QWidget::focusInEvent(event);
}

void TEdit::focusOutEvent(QFocusEvent* event)
{
    // Leaving for another control ends the selection; the window losing the
    // focus to another window, or a menu popping up, keeps it.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && isEnabled() &&
        QApplication::activeModalWidget() == nullptr)
        deselect();
    StopBlink();
    update();
    QWidget::focusOutEvent(event);
}

void TEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    const auto add = [&](const QString& caption, QKeySequence::StandardKey key, bool enabled, auto handler) {
        QAction* action = menu.addAction(caption);
        if (key != QKeySequence::UnknownKey)
            action->setShortcut(QKeySequence(key));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, handler);
    };
    const bool selection = hasSelectedText();
    add(QString::fromUtf8("&Отменить"), QKeySequence::Undo, isUndoAvailable(), [this] { undo(); });
    menu.addSeparator();
    add(QString::fromUtf8("Вы&резать"), QKeySequence::Cut, selection, [this] { cut(); });
    add(QString::fromUtf8("&Копировать"), QKeySequence::Copy, selection, [this] { copy(); });
    add(QString::fromUtf8("Вст&авить"), QKeySequence::Paste, CanPaste(), [this] { paste(); });
    add(QString::fromUtf8("&Удалить"), QKeySequence::UnknownKey, selection, [this] { del(); });
    menu.addSeparator();
    add(QString::fromUtf8("Выделить &все"), QKeySequence::SelectAll,
        !text_.Empty() && SelectionBytes() != text_.Size(), [this] { selectAll(); });
    menu.exec(event->globalPos());
}

void TEdit::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        view_.reset();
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
}

void TEdit::resizeEvent(QResizeEvent* event)
{
    view_.reset();
    ScrollToCaret();
    QWidget::resizeEvent(event);
}

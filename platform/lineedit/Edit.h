// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The one-line edit: Qt's events turned into calls of its controller
// (EditController), the controller's changes turned into Qt's signals,
// repaints and accessibility events, drawn by its view (EditView) with the
// style's line-edit frame and colours.

#include "text/EditController.h"
#include "runtime/Object.h"

#include <QBasicTimer>
#include <QClipboard>
#include <QString>
#include <QMouseEvent>
#include <QWidget>

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace lineedit {
class EditView;
}

// A one-line text field. Its text is UTF-8 and has no length limit of its
// own: it is kept as bytes (EditText), taken over from whoever sets it
// without a copy, and only the part in view is ever laid out and painted, so
// every action stays quick at any size, the longest answer's 1.93 GB
// included. Entering it from the keyboard selects the whole text, clicking
// into it does not; Enter and Escape do nothing. Caret, selection, typing,
// the clipboard, single-level undo and a context menu work as a person
// expects of a line edit.
class TEdit final : public QWidget, public TObject, private text::EditObserver {
    Q_OBJECT

public:
    explicit TEdit(QWidget* parent);
    Q_DISABLE_COPY_MOVE(TEdit)
    ~TEdit() override;

    // The whole text, without a copy. Setting an equal text changes nothing:
    // no change is signalled and the caret and selection stay. Any other
    // text puts the caret at the start and empties the undo step.
    const text::EditText& Content() const noexcept { return controller_.Text(); }
    void SetContent(text::EditText text);

    // The familiar line-edit calls, with positions in UTF-16 code units as
    // Qt counts them. text() and selectedText() build a QString of what they
    // return: meant for short texts.
    QString text() const;
    void setText(const QString& text);
    QString selectedText() const;
    bool hasSelectedText() const noexcept { return controller_.HasSelection(); }
    int selectionStart() const;
    int cursorPosition() const;
    void setSelection(int start, int length);
    void selectAll();
    void deselect();
    bool isUndoAvailable() const noexcept { return controller_.CanUndo(); }
    bool isRedoAvailable() const noexcept { return controller_.CanRedo(); }

    // Caret and selection as byte offsets of Content(); the selection runs
    // between the anchor and the caret. Offsets are moved back to character
    // boundaries.
    std::size_t CaretByte() const noexcept { return controller_.Caret(); }
    std::size_t AnchorByte() const noexcept { return controller_.Anchor(); }
    void SetSelectionBytes(std::size_t anchor, std::size_t caret);

    // What the context menu and the usual keys do.
    void undo();
    void redo();
    void cut();
    void copy() const;
    void paste();
    void del();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // For the accessibility interface: where a text position is on the
    // screen, and the position at a point of the edit.
    QRect CharacterRect(std::size_t at) const;
    std::size_t PositionAt(QPoint point) const;
    // The characters in view, as a range of UTF-16 offsets; kept with the
    // view, so that asking again costs nothing.
    std::pair<std::size_t, std::size_t> ViewUnits() const;
    // Edits made from outside (assistive technology) as a person's edit.
    void ReplaceRange(std::size_t from, std::size_t to, std::string_view with);
    // Puts `part` (of this edit's text, taken before) on the clipboard, as a
    // copy does; claimed at the current time, not at the last input's, since
    // no input of this program asked for it.
    void CopyPart(const text::EditText& part) const;

signals:
    // The text changed. It carries nothing: the text may be huge.
    void textChanged();
    void selectionChanged();
    void cursorPositionChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // The controller's changes (Edit.cpp).
    void TextChanging(const text::EditChange& change) override;
    void TextChanged(const text::EditChange& change) override;
    void SelectionMoved(std::size_t oldCaret, std::size_t oldAnchor) override;
    void ScrollToCaret();
    void RestartBlink();
    void StopBlink();
    void DragStep();
    void StopDragScroll();
    bool IsTripleClick(const QMouseEvent& press, quint64 doubleClickTime) const;

    // Keys (EditInput.cpp).
    bool HandleKey(QKeyEvent* event);

    // The clipboard and the primary selection (EditClipboard.cpp).
    void CopyTo(QClipboard::Mode mode) const;
    // Inserts the clipboard's text: this program's at once, another
    // program's once it has come (PasteArrived), unless dropped before.
    void PasteFrom(QClipboard::Mode mode);
    void PasteArrived(std::string_view text);
    // The text of Qt's clipboard, waited for.
    void PasteFromQt(QClipboard::Mode mode);
    bool CanPaste() const;

public:
    // Drops the paste on its way in any field (its late text is not
    // inserted); whether one is on its way.
    static void DropPaste();
    static bool PasteWaits();

private:
    text::EditController controller_;
    std::unique_ptr<lineedit::EditView> view_;
    // What an accessibility event says a change removed, taken before it.
    QString removed_;
    int removedAt_ = 0;
    bool caretShown_ = true;
    QBasicTimer blinkTimer_;
    QBasicTimer dragTimer_;
    int dragX_ = 0;
    bool dragging_ = false;
    // Where and when (the event's time) the last double click was: a press
    // there soon after is a triple click.
    QPointF doubleClickAt_;
    std::optional<quint64> doubleClickTime_;
};

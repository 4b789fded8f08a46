// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The one-line edit: a text engine of its own over EditText, drawn with the
// style's line-edit frame and colours. Only the characters in view are ever
// turned into a QString and laid out, so no action costs time in the length
// of the text.

#include "lineedit/EditText.h"
#include "runtime/Field.h"
#include "runtime/Object.h"

#include <QBasicTimer>
#include <QClipboard>
#include <QString>
#include <QStyleOptionFrame>
#include <QWidget>

#include <memory>
#include <utility>
#include <string>
#include <string_view>

// A one-line text field. Its text is UTF-8 and has no length limit of its
// own: it is kept as bytes, taken over from whoever sets it without a copy,
// and only the part in view is ever laid out and painted, so every action
// stays quick at any size, the longest answer's 1.93 GB included. Entering it
// from the keyboard selects the whole text, clicking into it does not; Enter
// and Escape do nothing. Caret, selection, typing, the clipboard, single-level
// undo and a context menu work as a person expects of a line edit.
class TEdit final : public QWidget, public TObject, public Field {
    Q_OBJECT

public:
    explicit TEdit(QWidget* parent);
    ~TEdit() override;

    // Field: the whole text, as a copy (EOutOfMemory when the process cannot
    // get the memory for it). Replacing it by an equal text changes nothing:
    // no change is signalled and the caret and selection stay. Any other
    // replacement puts the caret at the start and empties the undo step.
    std::string Text() const override;
    // The text's pieces where they lie (generated runs through a scratch
    // buffer), for reading a bound without a copy of the whole.
    void ReadText(const std::function<bool(std::string_view)>& visit) const override;
    void SetText(std::string text) override;
    // A generated text is kept as its generator: no memory for its bytes.
    void SetGeneratedText(std::shared_ptr<const GeneratedText> text) override;
    std::uint64_t MemoryToHold(const GeneratedText& text) const override;

    const EditText& Content() const noexcept { return text_; }
    std::size_t Size() const noexcept { return text_.Size(); }

    // Caret and selection as byte offsets; the selection runs between the
    // anchor and the caret. Offsets are moved back to character boundaries.
    std::size_t CaretByte() const noexcept { return caret_; }
    std::size_t AnchorByte() const noexcept { return anchor_; }
    void SetSelectionBytes(std::size_t anchor, std::size_t caret);

    // The familiar line-edit calls, with positions in UTF-16 code units as
    // Qt counts them. text() and selectedText() build a QString of what they
    // return: meant for short texts.
    QString text() const;
    QString selectedText() const;
    bool hasSelectedText() const noexcept { return caret_ != anchor_; }
    int selectionStart() const;
    int cursorPosition() const;
    void setSelection(int start, int length);
    void selectAll();
    void deselect();
    bool isUndoAvailable() const noexcept { return undo_ != nullptr; }

    // What the context menu and the usual keys do.
    void undo();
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
    void CopyPart(EditText part) const;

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
    struct View;
    struct Snapshot {
        EditText Text;
        std::size_t Caret;
        std::size_t Anchor;
    };
    enum class EditKind { Other, Typing, Erasing };

    // Editing (Edit.cpp).
    void MoveCaret(std::size_t to, bool extend);
    // Replaces [from, to) by `bytes`, or by `text` when given, as one edit:
    // the undo step, the caret after what went in, the view, the signals.
    void Apply(std::size_t from, std::size_t to, std::string_view bytes, const EditText* text, EditKind kind);
    void ReplaceSelection(std::string_view bytes, EditKind kind);
    void EraseTo(std::size_t to);
    void BeginEdit(EditKind kind);
    void ResetTyping() noexcept { lastEdit_ = EditKind::Other; }
    std::size_t SelectionBytes() const noexcept { return caret_ > anchor_ ? caret_ - anchor_ : anchor_ - caret_; }
    void SelectionMoved(std::size_t oldCaret, std::size_t oldAnchor);
    // After the whole text changed at once: the view, the signals, the
    // accessibility event for a text that was `removed` (its start).
    void WholeTextChanged(const QString& removed, std::size_t oldCaret, std::size_t oldAnchor);
    void RestartBlink();
    void StopBlink();
    void DragStep();
    void StopDragScroll();

    // Keys (EditInput.cpp).
    bool HandleKey(QKeyEvent* event);

    // The clipboard and the primary selection (EditClipboard.cpp).
    void CopyTo(QClipboard::Mode mode) const;
    // Offers `part` in `mode`; claimed at the current time when `now`, else
    // at the last input's.
    void Offer(QClipboard::Mode mode, EditText part, bool now) const;
    void PasteFrom(QClipboard::Mode mode);
    bool CanPaste() const;

    // The text in view (EditView.cpp).
    void ScrollToCaret();
    std::size_t StartShowingUpTo(std::size_t end) const;
    QStyleOptionFrame PanelOption() const;
    QRect LineRect() const;
    const View& CurrentView() const;
    std::size_t HitTest(int x) const;
    int XOf(std::size_t at) const;

    void SetWholeText(EditText text);

    EditText text_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
    // The first character in view.
    std::size_t viewStart_ = 0;
    std::unique_ptr<Snapshot> undo_;
    EditKind lastEdit_ = EditKind::Other;
    QString preedit_;
    int preeditCursor_ = 0;
    // The laid-out text in view, made again when it is out of date.
    mutable std::unique_ptr<View> view_;
    bool caretShown_ = true;
    QBasicTimer blinkTimer_;
    QBasicTimer dragTimer_;
    int dragX_ = 0;
    bool dragging_ = false;
};

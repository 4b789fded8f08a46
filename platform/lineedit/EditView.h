// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// What an edit shows: which characters are in view, where each is, how the
// caret scrolls them, and the painting of the frame, text, selection and
// caret. Only the characters in view are ever turned into a QString and laid
// out, so nothing here costs time in the length of the text.

#include "text/EditController.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStyleOptionFrame>

#include <cstddef>
#include <memory>
#include <utility>

class QPainter;
class QWidget;

namespace lineedit {

class EditView {
public:
    // Shows `controller`'s text in `widget`, which lends its font, style,
    // palette and geometry; both outlive the view.
    EditView(const QWidget& widget, const text::EditController& controller);
    ~EditView();
    EditView(const EditView&) = delete;
    EditView& operator=(const EditView&) = delete;

    // The laid-out text is out of date (the text, font, style or size
    // changed).
    void Invalidate() noexcept;
    // Back to the start of the text, as for a new one.
    void ShowFromStart() noexcept;
    // Scrolls as little as needed to bring the caret into view; true when
    // the view moved.
    bool ScrollToCaret();
    // The input method's composition in progress, shown at the caret.
    void SetPreedit(QString preedit, int cursor);

    // The rectangle the text line takes, in the widget's coordinates.
    QRect LineRect() const;
    // The x of boundary `at` in the line (-1 before the view, past the
    // line's width after it), and the boundary nearest to the widget's `x`.
    int XOf(std::size_t at) const;
    std::size_t HitTest(int x) const;
    // Where the character at `at` is on the screen (empty out of view).
    QRect CharacterRect(std::size_t at) const;
    // The characters in view, as UTF-16 offsets; kept with the view.
    std::pair<std::size_t, std::size_t> ViewUnits() const;

    // Paints the frame, the text, the selection and, when `caretShown`, the
    // caret.
    void Paint(QPainter& painter, bool caretShown) const;
    QStyleOptionFrame PanelOption() const;
    QSize SizeHint() const;
    QSize MinimumSizeHint() const;

private:
    struct Line;
    const Line& CurrentLine() const;
    std::size_t StartShowingUpTo(std::size_t end) const;

    const QWidget& widget_;
    const text::EditController& controller_;
    // The first character in view.
    std::size_t start_ = 0;
    QString preedit_;
    int preeditCursor_ = 0;
    // The laid-out text in view, made again when it is out of date.
    mutable std::unique_ptr<Line> line_;
};

} // namespace lineedit

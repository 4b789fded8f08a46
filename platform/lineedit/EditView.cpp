// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The edit's view: which characters are in view, where each is, how the
// caret scrolls them, and the painting of the frame, text, selection and
// caret.

#include "lineedit/EditView.h"

#include "lineedit/EditQString.h"

#include <QFontMetrics>
#include <QWidget>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

// Inside margins of the text, as the style's own line edits have them: 2
// pixels at 96 DPI. The program scales for the resolution itself (Qt's
// scaling is off), so the margin follows the resolution as Qt's scaling
// would make a stock line edit's.
constexpr int kHorizontalMargin = 2;

int HorizontalMargin(const QWidget* edit)
{
    return std::max(kHorizontalMargin, (kHorizontalMargin * edit->logicalDpiX() + 48) / 96);
}
// At most this many characters are laid out for the view, whatever the
// widget's width: enough for any screen, and a bound when characters are
// zero-width.
constexpr std::size_t kMostCharactersInView = 4096;

// How many characters to lay out so that they surely fill `width` pixels,
// even were every one narrow.
std::size_t CharactersToFill(int width)
{
    return std::min<std::size_t>(static_cast<std::size_t>(std::max(width, 1)) / 2 + 16, kMostCharactersInView);
}

// Lays out `text` in `font` as one line, with no wrapping.
void LayOut(QTextLayout& layout, const QString& text, const QFont& font, int preeditAt, const QString& preedit)
{
    layout.setText(text);
    layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    if (preeditAt >= 0 && !preedit.isEmpty())
        layout.setPreeditArea(preeditAt, preedit);
    else
        layout.setPreeditArea(-1, QString());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e9);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
}

} // namespace

QStyleOptionFrame TEdit::PanelOption() const
{
    // The frame of a line edit, as the style draws its own.
    QStyleOptionFrame panel;
    panel.initFrom(this);
    panel.rect = contentsRect();
    panel.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, this);
    panel.midLineWidth = 0;
    panel.state |= QStyle::State_Sunken;
    panel.features = QStyleOptionFrame::None;
    return panel;
}

QRect TEdit::LineRect() const
{
    const QStyleOptionFrame panel = PanelOption();
    const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    const int height = fontMetrics().height();
    const int top = r.y() + (r.height() - height + 1) / 2;
    const int margin = HorizontalMargin(this);
    return {r.x() + margin, top, r.width() - 2 * margin, height};
}

const TEdit::View& TEdit::CurrentView() const
{
    if (view_ != nullptr && view_->From == viewStart_)
        return *view_;
    auto view = std::make_unique<View>();
    view->From = viewStart_;
    const std::size_t wanted = CharactersToFill(LineRect().width());
    std::size_t to = viewStart_;
    for (std::size_t n = 0; n < wanted && to < text_.Size(); ++n)
        to = text_.NextBoundary(to);
    view->To = to;
    const QString shown = lineedit::ToQString(text_, viewStart_, to, &view->ByteOfUnit);
    if (!preedit_.isEmpty() && caret_ >= viewStart_ && caret_ <= to)
        view->PreeditAt = view->UnitOf(caret_);
    LayOut(view->Layout, shown, font(), view->PreeditAt, preedit_);
    view_ = std::move(view);
    return *view_;
}

int TEdit::XOf(std::size_t at) const
{
    const View& view = CurrentView();
    if (at < view.From)
        return -1;
    if (at > view.To)
        return LineRect().width() + 1;
    return static_cast<int>(view.X(view.UnitOf(at)));
}

std::size_t TEdit::HitTest(int x) const
{
    const View& view = CurrentView();
    // In floating point: `x` may come from another program, any int.
    const qreal local = qreal(x) - LineRect().x();
    if (local > view.Width() && view.To < text_.Size())
        return view.To;
    const int unit = view.Layout.lineAt(0).xToCursor(local, QTextLine::CursorBetweenCharacters);
    const auto index = static_cast<std::size_t>(std::clamp(unit, 0, static_cast<int>(view.ByteOfUnit.size()) - 1));
    return view.ByteOfUnit[index];
}

std::size_t TEdit::StartShowingUpTo(std::size_t end) const
{
    // The characters before `end`, laid out, and the first of them from which
    // the rest up to `end` fits.
    const int width = std::max(LineRect().width() - style()->pixelMetric(QStyle::PM_TextCursorWidth), 1);
    const std::size_t wanted = CharactersToFill(width);
    std::size_t from = end;
    for (std::size_t n = 0; n < wanted && from > 0; ++n)
        from = text_.PreviousBoundary(from);
    std::vector<std::size_t> byteOfUnit;
    const QString slice = lineedit::ToQString(text_, from, end, &byteOfUnit);
    QTextLayout layout;
    LayOut(layout, slice, font(), -1, QString());
    const QTextLine line = layout.lineAt(0);
    const qreal total = line.cursorToX(static_cast<int>(slice.size()));
    for (std::size_t unit = 0; unit + 1 < byteOfUnit.size(); ++unit) {
        if (unit > 0 && byteOfUnit[unit] == byteOfUnit[unit - 1])
            continue;  // the second half of a surrogate pair
        if (total - line.cursorToX(static_cast<int>(unit)) <= width)
            return byteOfUnit[unit];
    }
    return end;
}

void TEdit::ScrollToCaret()
{
    const std::size_t before = viewStart_;
    const int width = LineRect().width() - style()->pixelMetric(QStyle::PM_TextCursorWidth);
    if (caret_ < viewStart_) {
        viewStart_ = caret_;
    } else {
        const View& view = CurrentView();
        if (caret_ > view.To || view.X(view.UnitOf(caret_)) > width)
            viewStart_ = StartShowingUpTo(caret_);
    }
    if (viewStart_ > 0) {
        // No blank space after the end while text before the view is hidden.
        const View& view = CurrentView();
        if (view.To == text_.Size() && view.Width() < width)
            viewStart_ = std::min(viewStart_, StartShowingUpTo(text_.Size()));
    }
    if (viewStart_ != before)
        update();
}

void TEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QStyleOptionFrame panel = PanelOption();
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);

    const QRect line = LineRect();
    painter.setClipRect(style()->subElementRect(QStyle::SE_LineEditContents, &panel, this));

    const QPalette::ColorGroup group =
        !isEnabled() ? QPalette::Disabled : (isActiveWindow() ? QPalette::Active : QPalette::Inactive);
    painter.setPen(palette().color(group, QPalette::Text));
    const View& view = CurrentView();

    QList<QTextLayout::FormatRange> selections;
    if (hasSelectedText()) {
        const std::size_t from = std::max(std::min(caret_, anchor_), view.From);
        const std::size_t to = std::min(std::max(caret_, anchor_), view.To);
        if (from < to) {
            QTextLayout::FormatRange range;
            range.start = view.UnitOf(from);
            range.length = view.UnitOf(to) - range.start;
            if (view.PreeditAt >= 0 && range.start >= view.PreeditAt)
                range.start += static_cast<int>(preedit_.size());
            range.format.setBackground(palette().brush(group, QPalette::Highlight));
            range.format.setForeground(palette().brush(group, QPalette::HighlightedText));
            selections.append(range);
        }
    }
    view.Layout.draw(&painter, line.topLeft(), selections, QRectF(line));

    if (hasFocus() && caretShown_ && isEnabled() && caret_ >= view.From && caret_ <= view.To) {
        int unit = view.UnitOf(caret_);
        if (view.PreeditAt >= 0)
            unit += preeditCursor_;
        view.Layout.drawCursor(&painter, line.topLeft(), unit, style()->pixelMetric(QStyle::PM_TextCursorWidth));
    }
}

QRect TEdit::CharacterRect(std::size_t at) const
{
    const View& view = CurrentView();
    if (at < view.From || at >= view.To)
        return {};
    const QRect line = LineRect();
    const int x0 = static_cast<int>(view.X(view.UnitOf(at)));
    const int x1 = static_cast<int>(view.X(view.UnitOf(text_.NextBoundary(at))));
    return {mapToGlobal(QPoint(line.x() + x0, line.y())), QSize(std::max(x1 - x0, 1), line.height())};
}

std::pair<std::size_t, std::size_t> TEdit::ViewUnits() const
{
    const View& view = CurrentView();
    if (!view.Units)
        view.Units.emplace(text_.Utf16Offset(view.From), text_.Utf16Offset(view.To));
    return *view.Units;
}

std::size_t TEdit::PositionAt(QPoint point) const
{
    return HitTest(point.x());
}

QSize TEdit::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const int h = std::max(metrics.height(), 14) + 2;
    const int w = metrics.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * HorizontalMargin(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(w, h), this);
}

QSize TEdit::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const int h = metrics.height() + 2;
    const int w = metrics.maxWidth() + 2 * HorizontalMargin(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(w, h), this);
}

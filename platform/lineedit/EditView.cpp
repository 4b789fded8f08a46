// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "lineedit/EditView.h"

#include "lineedit/EditQString.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <vector>

namespace lineedit {

namespace {

// Inside margins of the text, as the style's own line edits have them: 2
// pixels at 96 DPI. The program scales for the resolution itself (Qt's
// scaling is off), so the margin follows the resolution as Qt's scaling
// would make a stock line edit's.
constexpr int kHorizontalMargin = 2;

int HorizontalMargin(const QWidget& edit)
{
    return std::max(kHorizontalMargin, (kHorizontalMargin * edit.logicalDpiX() + 48) / 96);
}
// The size hints are the standard line edit's, so that a layout treats this
// edit like the stock one: the text's line height, at least
// kLeastHintLineHeight, plus kHintLinePadding (one pixel above and one below
// the text) for the height; the advance of kHintWidthCharacter taken
// kHintWidthCharacters times, plus the margins, for the width. The style
// then adds its frame.
constexpr int kLeastHintLineHeight = 14;
constexpr int kHintLinePadding = 2;
constexpr char kHintWidthCharacter = 'x';
constexpr int kHintWidthCharacters = 17;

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

// The laid-out text in view: the characters from the first one in view up
// to as many as can fill the field, as one QTextLayout line, with the byte
// offset of every UTF-16 unit in it.
struct EditView::Line {
    std::size_t From = 0;
    std::size_t To = 0;
    std::vector<std::size_t> ByteOfUnit;
    QTextLayout Layout;
    // Where the input method's composition sits in the layout, in units, or
    // -1 when there is none in view.
    int PreeditAt = -1;
    // The view's range in UTF-16 units, once asked for.
    mutable std::optional<std::pair<std::size_t, std::size_t>> Units;

    int UnitOf(std::size_t at) const
    {
        const auto it = std::lower_bound(ByteOfUnit.begin(), ByteOfUnit.end(), at);
        return static_cast<int>(it - ByteOfUnit.begin());
    }
    qreal X(int unit) const { return Layout.lineAt(0).cursorToX(unit); }
    qreal Width() const { return Layout.lineAt(0).naturalTextWidth(); }
};

EditView::EditView(const QWidget& widget, const text::EditController& controller)
    : widget_(widget), controller_(controller)
{
}

EditView::~EditView() = default;

void EditView::Invalidate() noexcept
{
    line_.reset();
}

void EditView::ShowFromStart() noexcept
{
    start_ = 0;
    line_.reset();
}

void EditView::SetPreedit(QString preedit, int cursor)
{
    preedit_ = std::move(preedit);
    preeditCursor_ = cursor;
    line_.reset();
}

QStyleOptionFrame EditView::PanelOption() const
{
    // The frame of a line edit, as the style draws its own.
    QStyleOptionFrame panel;
    panel.initFrom(&widget_);
    panel.rect = widget_.contentsRect();
    panel.lineWidth = widget_.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, &widget_);
    panel.midLineWidth = 0;
    panel.state |= QStyle::State_Sunken;
    panel.features = QStyleOptionFrame::None;
    return panel;
}

QRect EditView::LineRect() const
{
    const QStyleOptionFrame panel = PanelOption();
    const QRect r = widget_.style()->subElementRect(QStyle::SE_LineEditContents, &panel, &widget_);
    const int height = widget_.fontMetrics().height();
    const int top = r.y() + (r.height() - height + 1) / 2;
    const int margin = HorizontalMargin(widget_);
    return {r.x() + margin, top, r.width() - 2 * margin, height};
}

const EditView::Line& EditView::CurrentLine() const
{
    if (line_ != nullptr && line_->From == start_)
        return *line_;
    const text::EditText& text = controller_.Text();
    const std::size_t caret = controller_.Caret();
    auto line = std::make_unique<Line>();
    line->From = start_;
    const std::size_t wanted = CharactersToFill(LineRect().width());
    std::size_t to = start_;
    for (std::size_t n = 0; n < wanted && to < text.Size(); ++n)
        to = text.NextBoundary(to);
    line->To = to;
    const QString shown = lineedit::ToQString(text, start_, to, &line->ByteOfUnit);
    if (!preedit_.isEmpty() && caret >= start_ && caret <= to)
        line->PreeditAt = line->UnitOf(caret);
    LayOut(line->Layout, shown, widget_.font(), line->PreeditAt, preedit_);
    line_ = std::move(line);
    return *line_;
}

int EditView::XOf(std::size_t at) const
{
    const Line& line = CurrentLine();
    if (at < line.From)
        return -1;
    if (at > line.To)
        return LineRect().width() + 1;
    return static_cast<int>(line.X(line.UnitOf(at)));
}

std::size_t EditView::HitTest(int x) const
{
    const Line& line = CurrentLine();
    // In floating point: `x` may come from another program, any int.
    const qreal local = qreal(x) - LineRect().x();
    if (local > line.Width() && line.To < controller_.Text().Size())
        return line.To;
    const int unit = line.Layout.lineAt(0).xToCursor(local, QTextLine::CursorBetweenCharacters);
    const auto index = static_cast<std::size_t>(std::clamp(unit, 0, static_cast<int>(line.ByteOfUnit.size()) - 1));
    return line.ByteOfUnit[index];
}

std::size_t EditView::StartShowingUpTo(std::size_t end) const
{
    // The characters before `end`, laid out, and the first of them from which
    // the rest up to `end` fits.
    const text::EditText& text = controller_.Text();
    const int width = std::max(LineRect().width() - widget_.style()->pixelMetric(QStyle::PM_TextCursorWidth), 1);
    const std::size_t wanted = CharactersToFill(width);
    std::size_t from = end;
    for (std::size_t n = 0; n < wanted && from > 0; ++n)
        from = text.PreviousBoundary(from);
    std::vector<std::size_t> byteOfUnit;
    const QString slice = lineedit::ToQString(text, from, end, &byteOfUnit);
    QTextLayout layout;
    LayOut(layout, slice, widget_.font(), -1, QString());
    const QTextLine line = layout.lineAt(0);
    const qreal total = line.cursorToX(static_cast<int>(slice.size()));
    for (std::size_t unit = 0; unit + 1 < byteOfUnit.size(); ++unit) {
        if (unit > 0 && byteOfUnit[unit] == byteOfUnit[unit - 1])
            continue; // the second half of a surrogate pair
        if (total - line.cursorToX(static_cast<int>(unit)) <= width)
            return byteOfUnit[unit];
    }
    return end;
}

bool EditView::ScrollToCaret()
{
    const std::size_t before = start_;
    const std::size_t caret = controller_.Caret();
    const std::size_t size = controller_.Text().Size();
    const int width = LineRect().width() - widget_.style()->pixelMetric(QStyle::PM_TextCursorWidth);
    if (caret < start_) {
        start_ = caret;
    } else {
        const Line& line = CurrentLine();
        if (caret > line.To || line.X(line.UnitOf(caret)) > width)
            start_ = StartShowingUpTo(caret);
    }
    if (start_ > 0) {
        // No blank space after the end while text before the view is hidden.
        const Line& line = CurrentLine();
        if (line.To == size && line.Width() < width)
            start_ = std::min(start_, StartShowingUpTo(size));
    }
    return start_ != before;
}

void EditView::Paint(QPainter& painter, bool caretShown) const
{
    const QStyle* style = widget_.style();
    const QStyleOptionFrame panel = PanelOption();
    style->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, &widget_);

    const QRect rect = LineRect();
    painter.setClipRect(style->subElementRect(QStyle::SE_LineEditContents, &panel, &widget_));

    const QPalette palette = widget_.palette();
    const QPalette::ColorGroup group =
        !widget_.isEnabled() ? QPalette::Disabled : (widget_.isActiveWindow() ? QPalette::Active : QPalette::Inactive);
    painter.setPen(palette.color(group, QPalette::Text));
    const Line& line = CurrentLine();

    QList<QTextLayout::FormatRange> selections;
    if (controller_.HasSelection()) {
        const std::size_t from = std::max(controller_.SelectionStart(), line.From);
        const std::size_t to = std::min(controller_.SelectionEnd(), line.To);
        if (from < to) {
            QTextLayout::FormatRange range;
            range.start = line.UnitOf(from);
            range.length = line.UnitOf(to) - range.start;
            if (line.PreeditAt >= 0 && range.start >= line.PreeditAt)
                range.start += static_cast<int>(preedit_.size());
            range.format.setBackground(palette.brush(group, QPalette::Highlight));
            range.format.setForeground(palette.brush(group, QPalette::HighlightedText));
            selections.append(range);
        }
    }
    line.Layout.draw(&painter, rect.topLeft(), selections, QRectF(rect));

    const std::size_t caret = controller_.Caret();
    if (caretShown && caret >= line.From && caret <= line.To) {
        int unit = line.UnitOf(caret);
        if (line.PreeditAt >= 0)
            unit += preeditCursor_;
        line.Layout.drawCursor(&painter, rect.topLeft(), unit, style->pixelMetric(QStyle::PM_TextCursorWidth));
    }
}

QRect EditView::CharacterRect(std::size_t at) const
{
    const Line& line = CurrentLine();
    if (at < line.From || at >= line.To)
        return {};
    const QRect rect = LineRect();
    const int x0 = static_cast<int>(line.X(line.UnitOf(at)));
    const int x1 = static_cast<int>(line.X(line.UnitOf(controller_.Text().NextBoundary(at))));
    return {widget_.mapToGlobal(QPoint(rect.x() + x0, rect.y())), QSize(std::max(x1 - x0, 1), rect.height())};
}

std::pair<std::size_t, std::size_t> EditView::ViewUnits() const
{
    const Line& line = CurrentLine();
    if (!line.Units)
        line.Units.emplace(controller_.Text().Utf16Offset(line.From), controller_.Text().Utf16Offset(line.To));
    return *line.Units;
}

QSize EditView::SizeHint() const
{
    const QFontMetrics metrics = widget_.fontMetrics();
    const int h = std::max(metrics.height(), kLeastHintLineHeight) + kHintLinePadding;
    const int w = metrics.horizontalAdvance(QLatin1Char(kHintWidthCharacter)) * kHintWidthCharacters +
                  2 * HorizontalMargin(widget_);
    QStyleOptionFrame option;
    option.initFrom(&widget_);
    option.lineWidth = widget_.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &widget_);
    return widget_.style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(w, h), &widget_);
}

QSize EditView::MinimumSizeHint() const
{
    const QFontMetrics metrics = widget_.fontMetrics();
    const int h = metrics.height() + kHintLinePadding;
    const int w = metrics.maxWidth() + 2 * HorizontalMargin(widget_);
    QStyleOptionFrame option;
    option.initFrom(&widget_);
    option.lineWidth = widget_.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &widget_);
    return widget_.style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(w, h), &widget_);
}

} // namespace lineedit

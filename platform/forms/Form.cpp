// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "forms/Form.h"

#include "forms/TextHeight.h"
#include "runtime/Boundary.h"
#include "runtime/Failures.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

namespace {

// Fonts to stand in for one that Linux desktops do not have, tried in order:
// the first installed one whose text height at 11 pixels is that of the
// original, 13, so that layouts made for it apply unscaled at 96 DPI.
constexpr const char* kSansSerifStandIns[] = {"DejaVu Sans", "Bitstream Vera Sans", "Verdana"};

QString FamilyFor(const char* name)
{
    QString requested = QString::fromUtf8(name);
    if (QFontDatabase::hasFamily(requested) || requested != QStringLiteral("MS Sans Serif"))
        return requested;
    static const QString standIn = [] {
        for (const char* candidate : kSansSerifStandIns) {
            QString family = QString::fromUtf8(candidate);
            if (!QFontDatabase::hasFamily(family))
                continue;
            QFont font(family);
            font.setPixelSize(11);
            if (forms::TextHeightOf(font) == 13)
                return family;
        }
        return QString::fromUtf8(kSansSerifStandIns[0]);
    }();
    return standIn;
}

// A system colour is the desktop's: the application's palette, which follows
// the desktop's colour scheme (SettingsPortal.h).
QColor ColorOf(forms::TColor color)
{
    const QPalette palette = QApplication::palette();
    switch (color) {
    case forms::TColor::clBtnFace:
        return palette.color(QPalette::Button);
    case forms::TColor::clWindowText:
        return palette.color(QPalette::WindowText);
    }
    return palette.color(QPalette::Window);
}

// A control's place after scaling by numerator / denominator: its edges are
// scaled, its size is what lies between them.
QRect ScaledRect(const QRect& rect, int numerator, int denominator)
{
    const int left = forms::MulDiv(rect.x(), numerator, denominator);
    const int top = forms::MulDiv(rect.y(), numerator, denominator);
    const int right = forms::MulDiv(rect.x() + rect.width(), numerator, denominator);
    const int bottom = forms::MulDiv(rect.y() + rect.height(), numerator, denominator);
    return QRect(left, top, right - left, bottom - top);
}

// A form on the screen is a window to assistive technology (a frame, to a
// screen reader), not the scroll area it is built on; a screen reader finds
// it by its caption among the application's windows.
QAccessibleInterface* FormAccessible(const QString&, QObject* object)
{
    auto* form = qobject_cast<TForm*>(object);
    if (form == nullptr || !form->isWindow())
        return nullptr;
    return new QAccessibleWidget(form, QAccessible::Window);
}

} // namespace

TForm::TForm() : client_(new QWidget(viewport()))
{
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(FormAccessible);
        return true;
    }();
    (void)accessibleInstalled;
    setFrameShape(QFrame::NoFrame);
    // The window itself never takes the focus; its controls do.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        bar->setSingleStep(kScrollLine);
        bar->setPageStep(kScrollPage);
        bar->setFocusPolicy(Qt::NoFocus);
    }
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
    client_->setBackgroundRole(QPalette::Window);
    client_->setAutoFillBackground(true);

    // A control that gets the focus is scrolled into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        runtime::Guarded([&] {
            if (now != nullptr && client_->isAncestorOf(now))
                ScrollIntoView(now);
        });
    });
}

TForm::~TForm() = default;

int TForm::ScreenPixelsPerInch()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? qRound(screen->logicalDotsPerInchY()) : 96;
}

QWidget* TForm::CreateControl(const forms::StoredControl& stored)
{
    QWidget* widget = nullptr;
    switch (stored.Kind) {
    case forms::ControlKind::Label: {
        auto* label = new TLabel(client_);
        label->setText(QString::fromUtf8(stored.Text));
        widget = label;
        break;
    }
    case forms::ControlKind::Edit: {
        auto* edit = new TEdit(client_);
        edit->SetContent(text::EditText(std::string(stored.Text)));
        widget = edit;
        break;
    }
    case forms::ControlKind::Button: {
        auto* button = new TButton(client_);
        button->setText(QString::fromUtf8(stored.Text));
        widget = button;
        break;
    }
    }
    widget->setObjectName(QString::fromUtf8(stored.Name));
    widget->setGeometry(stored.Left, stored.Top, stored.Width, stored.Height);
    created_.push_back({&stored, widget});
    return widget;
}

void TForm::LayoutMismatch(const char* what, const char* name)
{
    throw Exception(std::string("The window's layout names ") + name + ", but the window has no such " + what);
}

void TForm::ApplyLayout(const forms::StoredForm& layout)
{
    setWindowTitle(QString::fromUtf8(layout.Caption));
    setAccessibleName(QString::fromUtf8(layout.Caption));

    color_ = layout.Color;
    fontColor_ = layout.Font.Color;
    ApplyColors();

    // Scaling for the screen's resolution. The font's height follows the
    // resolution, except close to the stored one; when the text height in
    // that font differs from the stored one, every control's edges follow it.
    // The band around the stored resolution where the font keeps its stored
    // height: from one pixel per inch below it to seven above (95 to 103
    // for a layout made at 96), so a screen that reports a resolution just
    // off the common one does not get a font one pixel larger or smaller.
    constexpr int kKeptFontBelow = 1;
    constexpr int kKeptFontAbove = 7;
    const int ppi = ScreenPixelsPerInch();
    int fontHeight = layout.Font.Height;
    if (ppi < layout.PixelsPerInch - kKeptFontBelow || ppi > layout.PixelsPerInch + kKeptFontAbove)
        fontHeight = forms::MulDiv(layout.Font.Height, ppi, layout.PixelsPerInch);
    QFont font(FamilyFor(layout.Font.Name));
    font.setPixelSize(std::max(1, fontHeight < 0 ? -fontHeight : fontHeight));
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    setFont(font);

    const int textHeight = forms::TextHeightOf(font);
    QRect extent;
    for (const Created& control : created_) {
        if (textHeight != layout.TextHeight)
            control.Widget->setGeometry(ScaledRect(control.Widget->geometry(), textHeight, layout.TextHeight));
        if (auto* label = qobject_cast<TLabel*>(control.Widget))
            label->FitToText();
        else if (auto* edit = qobject_cast<TEdit*>(control.Widget))
            edit->resize(edit->width(), textHeight + 8); // edits take their height from the font
        extent |= control.Widget->geometry();
    }
    client_->setGeometry(0, 0, extent.right() + 1, extent.bottom() + 1);

    ApplyTabOrder();

    // The stored position is the frame's; the stored size includes the frame.
    move(layout.Left, layout.Top);
    resize(layout.Width - forms::kStoredFrame.Left - forms::kStoredFrame.Right,
           layout.Height - forms::kStoredFrame.Top - forms::kStoredFrame.Bottom);
    UpdateScrollBars();
}

void TForm::ApplyColors()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ColorOf(color_));
    palette.setColor(QPalette::WindowText, ColorOf(fontColor_));
    setPalette(palette);
}

void TForm::ApplyTabOrder()
{
    // By the stored numbers; controls without one take no focus.
    std::vector<const Created*> order;
    for (const Created& control : created_) {
        if (control.Stored->TabOrder == forms::kNoTabOrder)
            control.Widget->setFocusPolicy(Qt::NoFocus);
        else
            order.push_back(&control);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const Created* a, const Created* b) { return a->Stored->TabOrder < b->Stored->TabOrder; });
    tabOrder_.clear();
    for (const Created* control : order)
        tabOrder_.push_back(control->Widget);
    for (std::size_t i = 1; i < tabOrder_.size(); ++i)
        QWidget::setTabOrder(tabOrder_[i - 1], tabOrder_[i]);
}

void TForm::UpdateScrollBars()
{
    // Whether a bar is needed is decided on the whole client area, so that a
    // bar shown earlier does not keep itself needed.
    const QSize full = maximumViewportSize();
    const QSize content = client_->size();
    const int barWidth = verticalScrollBar()->sizeHint().width();
    const int barHeight = horizontalScrollBar()->sizeHint().height();
    bool needH = content.width() > full.width();
    bool needV = content.height() > full.height();
    if (needH && !needV)
        needV = content.height() > full.height() - barHeight;
    if (needV && !needH)
        needH = content.width() > full.width() - barWidth;
    const int viewWidth = full.width() - (needV ? barWidth : 0);
    const int viewHeight = full.height() - (needH ? barHeight : 0);
    horizontalScrollBar()->setRange(0, needH ? content.width() - viewWidth : 0);
    verticalScrollBar()->setRange(0, needV ? content.height() - viewHeight : 0);
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        bar->setSingleStep(kScrollLine);
        bar->setPageStep(kScrollPage);
    }
}

void TForm::ScrollIntoView(QWidget* control)
{
    const QRect rect(control->mapTo(client_, QPoint(0, 0)), control->size());
    const QSize view = viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    if (rect.left() < h->value())
        h->setValue(rect.left());
    else if (rect.right() + 1 > h->value() + view.width())
        h->setValue(std::min(rect.left(), rect.right() + 1 - view.width()));
    if (rect.top() < v->value())
        v->setValue(rect.top());
    else if (rect.bottom() + 1 > v->value() + view.height())
        v->setValue(std::min(rect.top(), rect.bottom() + 1 - view.height()));
}

void TForm::resizeEvent(QResizeEvent*)
{
    runtime::Guarded([this] { UpdateScrollBars(); });
}

void TForm::scrollContentsBy(int, int)
{
    client_->move(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

void TForm::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    // On first showing the focus goes to the first control in tab order
    // that can take it.
    if (focusWidget() == nullptr) {
        for (QWidget* w : tabOrder_) {
            if (w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus) != 0) {
                w->setFocus(Qt::ActiveWindowFocusReason);
                break;
            }
        }
    }
}

void TForm::keyPressEvent(QKeyEvent* event)
{
    // Keys the controls leave alone do nothing here: no key scrolls the
    // window, Escape closes nothing.
    event->ignore();
}

bool TForm::event(QEvent* event)
{
    const bool handled = QAbstractScrollArea::event(event);
    // The desktop's colours changed: the window's own two are mapped again
    // (the others it takes from the application's palette as they are).
    // Qt tells a widget of that only here, not in changeEvent.
    if (event->type() == QEvent::ApplicationPaletteChange)
        runtime::Guarded([this] { ApplyColors(); });
    return handled;
}

void TForm::closeEvent(QCloseEvent* event)
{
    // While a modal box is up the window cannot be closed.
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != this) {
        event->ignore();
        return;
    }
    if (OnClose) {
        event->ignore();
        runtime::Guarded([this] { OnClose(this); });
        return;
    }
    event->accept();
}

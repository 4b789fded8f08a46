// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "forms/ErrorBox.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPixmapCache>
#include <QSpacerItem>
#include <QStyle>
#include <QString>

namespace forms {

namespace {

// What a window manager puts in a title bar beside the caption: the window's
// icon and its buttons, each about as wide as the bar is high, and the bar's
// padding at both ends. A box has only a close button, but some window
// managers (openbox) draw the minimize and maximize buttons whatever the
// hints say: four are counted.
constexpr int kTitleBarButtons = 4;
constexpr int kTitleBarPadding = 8;

// The width the box's frame needs to show `caption` whole, measured in the
// font of window titles.
int CaptionWidth(const QString& caption)
{
    const QFontMetrics title(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    const int button = title.height() + kTitleBarPadding;
    return title.horizontalAdvance(caption) + kTitleBarButtons * button + 2 * kTitleBarPadding;
}

// Made with the first box and kept to the end: never destroyed, as Qt's
// pixmaps may not outlive the application object.
QIcon SharedOkIcon(const QWidget* button)
{
    static const QIcon* const icon =
        new QIcon(button->style()->standardIcon(QStyle::SP_DialogOkButton, nullptr, button));
    return *icon;
}

// Each box makes its icons anew (the style's critical sign, the OK button's
// icon), and Qt keeps every pixmap an icon draws in its pixmap cache under
// that icon's own key: a box left some 2 kB behind there, which no later
// box would ever ask for again, until the cache's 10 MB were full. The OK
// button's icon is shared (SharedOkIcon); the critical sign, which the box
// makes in its constructor, is let go once the box is closed, with the rest
// of the cache, which is made again where it is next drawn. (Qt 6.4 keeps
// the names of the entries it so drops: some 150 bytes a box.)
void ForgetIconPixmaps()
{
    QPixmapCache::clear();
}

// The message as the box paints it: a NUL shows as the symbol for null. A
// D-Bus string ends at a NUL, so an accessible text with one would tell a
// screen reader only what comes before it.
QString AsPainted(QString message)
{
    return message.replace(QChar(u'\0'), QChar(u'\u2400'));
}

} // namespace

void ShowErrorBox(QWidget* owner, const std::string& caption, const std::string& text)
{
    const QString title = QString::fromStdString(caption);
    const QString message = QString::fromStdString(text);
    QMessageBox box(QMessageBox::Critical, title, message, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    // What a screen reader reads is what the box shows: its description and
    // the name of the label that shows the message.
    const QString painted = AsPainted(message);
    box.setAccessibleDescription(painted);
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        label->setAccessibleName(painted);
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(QMessageBox::Ok);
    // The OK button's icon, made once for every box: drawn under one key of
    // Qt's pixmap cache, not a new one each box.
    if (QAbstractButton* ok = box.button(QMessageBox::Ok); ok != nullptr && !ok->icon().isNull())
        ok->setIcon(SharedOkIcon(ok));
    box.setEscapeButton(QMessageBox::Ok);
    // A fixed box: a title and a close button, nothing to minimize or
    // maximize (minimizing it would hide the window it belongs to).
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint);
    // At least as wide as the caption needs: a short message would otherwise
    // make a box whose title bar cuts its caption.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(CaptionWidth(title), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
    ForgetIconPixmaps();
}

} // namespace forms

// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "forms/StopBox.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSpacerItem>
#include <QString>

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

// The message as the box paints it: a NUL shows as the symbol for null. A
// D-Bus string ends at a NUL, so an accessible text with one would tell a
// screen reader only what comes before it.
QString AsPainted(QString message)
{
    return message.replace(QChar(u'\0'), QChar(u'\u2400'));
}

} // namespace

void ShowStopBox(QWidget* owner, const std::string& caption, const std::string& text)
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
}

// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Helpers for the Qt tests: a person's keyboard on a real window, and a hand
// on the OK button of the next message box, or of every one.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <utility>

namespace test_support {

// Keys go through the window system to the window's focus control, as typed
// on the keyboard; they do not reach a window blocked by a modal box.
inline void Press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(window->windowHandle(), key, modifiers);
}

inline void Type(QWidget* window, const char* text)
{
    for (const char* c = text; *c != '\0'; ++c)
        QTest::keyClick(window->windowHandle(), *c);
}

// A hand on the next modal message box: from its construction until its
// destruction it waits for a box, records what the box shows, runs `whileUp`
// with the box up, then clicks its OK button.
class NextBox {
public:
    explicit NextBox(std::function<void(QMessageBox*)> whileUp = {}) : whileUp_(std::move(whileUp))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Poll(); });
        timer_.start();
    }
    NextBox(const NextBox&) = delete;
    NextBox& operator=(const NextBox&) = delete;
    ~NextBox() = default;

    bool Seen = false;
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    Qt::TextFormat Format = Qt::AutoText;
    QStringList Buttons;
    QSize Size;
    QSize MinimumSize;
    QSize MaximumSize;
    Qt::WindowFlags Flags;

private:
    void Poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        timer_.stop();
        Seen = true;
        Title = box->windowTitle();
        Text = box->text();
        Icon = box->icon();
        Format = box->textFormat();
        Size = box->size();
        MinimumSize = box->minimumSize();
        MaximumSize = box->maximumSize();
        Flags = box->windowFlags();
        for (QAbstractButton* button : box->buttons())
            Buttons << button->text();
        if (whileUp_)
            whileUp_(box);
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            QTest::mouseClick(ok, Qt::LeftButton);
    }

    std::function<void(QMessageBox*)> whileUp_;
    QTimer timer_;
};

// A hand on every modal message box that comes up while it lives: records
// each one's text and presses its OK button. The button is clicked from
// code: a box may come up inside QTest's own mouse click (a menu's), where a
// second one of QTest's would not arrive.
class EveryBox {
public:
    EveryBox()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible())
                return;
            Texts << box->text();
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
        });
        timer_.start();
    }
    EveryBox(const EveryBox&) = delete;
    EveryBox& operator=(const EveryBox&) = delete;
    ~EveryBox() = default;

    QStringList Texts;

private:
    QTimer timer_;
};

} // namespace test_support

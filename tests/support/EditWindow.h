// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The line edit's window tests: a window of its own with the edit under test
// and another one for the focus to go to, states in the "ab^cd|" notation,
// keys, points of characters, the context menu.

#include "lineedit/Edit.h"
#include "support/EditMarks.h"
#include "support/QtInput.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <string>

namespace test_support {
inline QString U(const char* text)
{
    return QString::fromUtf8(text);
}

inline MarkedState Parse(const QString& marked)
{
    return ParseMarks(marked.toStdString());
}

inline QString Marked(const TEdit& edit)
{
    return QString::fromStdString(Marks(edit.Content().Bytes(), edit.CaretByte(), edit.AnchorByte()));
}

inline void Prepare(TEdit* edit, const QString& marked)
{
    const MarkedState state = Parse(marked);
    edit->SetContent(text::EditText(state.Text));
    edit->setFocus(Qt::OtherFocusReason);
    edit->SetSelectionBytes(state.Anchor, state.Caret);
}

// Keys as "Shift+Left", "Ctrl+Backspace", "x", "ж": a key name with
// modifiers, or a text a keyboard layout types.
inline void PressKeys(QWidget* window, const QStringList& keys)
{
    for (const QString& key : keys) {
        const QKeySequence sequence = QKeySequence::fromString(key);
        if (key.size() == 1 && key.at(0).unicode() >= 128) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
            QApplication::sendEvent(QApplication::focusWidget(), &press);
        } else if (key == "Space") {
            QTest::keyClick(window->windowHandle(), Qt::Key_Space);
        } else {
            const QKeyCombination combination = sequence[0];
            const Qt::Key k = combination.key();
            if (key.size() == 1)
                QTest::keyClick(window->windowHandle(), key.at(0).toLatin1());
            else
                QTest::keyClick(window->windowHandle(), k, combination.keyboardModifiers());
        }
    }
}

// The middle of the character at byte `at`, in the edit's own coordinates.
inline QPoint PointAt(const TEdit* edit, std::size_t at, int dx = 0)
{
    const QRect r = edit->CharacterRect(at);
    return edit->mapFromGlobal(r.topLeft()) + QPoint(dx, r.height() / 2);
}

inline std::string Repeat(const std::string& piece, std::size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Runs `whileUp` once a popup menu is up, then closes it with Escape unless
// `whileUp` did; `open` is what brings it up. False when no menu came up.
inline bool WhileMenuUp(const std::function<void()>& open, const std::function<void(QMenu*)>& whileUp)
{
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || !menu->isVisible())
            return;
        poll.stop();
        seen = true;
        whileUp(menu);
        if (menu->isVisible())
            QTest::keyClick(menu, Qt::Key_Escape);
    });
    poll.start();
    open();
    return seen;
}

// Opens the edit's context menu with a right click, as a person does, and
// runs `whileUp` with the menu while it is up. Escape closes it afterwards
// unless `whileUp` chose an action. False when no menu came up.
inline bool WithContextMenu(TEdit* edit, const std::function<void(QMenu*)>& whileUp)
{
    return WhileMenuUp(
        [edit] { QTest::mouseClick(edit, Qt::RightButton, {}, QPoint(edit->width() / 2, edit->height() / 2)); },
        whileUp);
}

inline QAction* ActionNamed(QMenu* menu, const QString& caption)
{
    for (QAction* action : menu->actions())
        if (action->text() == caption)
            return action;
    return nullptr;
}

// Opens the window, in the font and at the sizes forms give the edits: the
// edit under test where the result field is, the other where a bound is.
inline bool OpenEditWindow(std::unique_ptr<QWidget>& window, TEdit*& edit, TEdit*& other)
{
    window = std::make_unique<QWidget>();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    window->setFont(font);
    window->resize(201, 169);
    other = new TEdit(window.get());
    other->setGeometry(72, 8, 121, 21);
    edit = new TEdit(window.get());
    edit->setGeometry(8, 136, 185, 21);
    edit->setAccessibleName(U("Результат:"));
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        return false;
    QGuiApplication::clipboard()->clear();
    return true;
}

} // namespace test_support

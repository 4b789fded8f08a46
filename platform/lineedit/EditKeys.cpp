// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "lineedit/EditKeys.h"

namespace lineedit {

namespace {

struct KeyBinding {
    QKeySequence::StandardKey Key;
    KeyAction Action;
};

constexpr KeyBinding kKeyBindings[] = {
    {QKeySequence::SelectAll, KeyAction::SelectAll},
    {QKeySequence::Undo, KeyAction::Undo},
    {QKeySequence::Redo, KeyAction::Redo},
    {QKeySequence::Copy, KeyAction::Copy},
    {QKeySequence::Cut, KeyAction::Cut},
    {QKeySequence::Paste, KeyAction::Paste},
    {QKeySequence::MoveToNextChar, KeyAction::NextChar},
    {QKeySequence::MoveToPreviousChar, KeyAction::PreviousChar},
    {QKeySequence::SelectNextChar, KeyAction::SelectNextChar},
    {QKeySequence::SelectPreviousChar, KeyAction::SelectPreviousChar},
    // One line: its start and end are the text's.
    {QKeySequence::MoveToStartOfLine, KeyAction::Start},
    {QKeySequence::MoveToStartOfBlock, KeyAction::Start},
    {QKeySequence::MoveToStartOfDocument, KeyAction::Start},
    {QKeySequence::MoveToEndOfLine, KeyAction::End},
    {QKeySequence::MoveToEndOfBlock, KeyAction::End},
    {QKeySequence::MoveToEndOfDocument, KeyAction::End},
    {QKeySequence::SelectStartOfLine, KeyAction::SelectToStart},
    {QKeySequence::SelectStartOfBlock, KeyAction::SelectToStart},
    {QKeySequence::SelectStartOfDocument, KeyAction::SelectToStart},
    {QKeySequence::SelectEndOfLine, KeyAction::SelectToEnd},
    {QKeySequence::SelectEndOfBlock, KeyAction::SelectToEnd},
    {QKeySequence::SelectEndOfDocument, KeyAction::SelectToEnd},
    {QKeySequence::MoveToNextWord, KeyAction::NextWord},
    {QKeySequence::MoveToPreviousWord, KeyAction::PreviousWord},
    {QKeySequence::SelectNextWord, KeyAction::SelectNextWord},
    {QKeySequence::SelectPreviousWord, KeyAction::SelectPreviousWord},
    {QKeySequence::DeleteStartOfWord, KeyAction::EraseWordBefore},
    {QKeySequence::DeleteEndOfWord, KeyAction::EraseWordAfter},
    {QKeySequence::Delete, KeyAction::EraseNext},
};

const KeyBinding* BindingOf(const QKeyEvent& event)
{
    for (const KeyBinding& binding : kKeyBindings)
        if (event.matches(binding.Key))
            return &binding;
    return nullptr;
}

constexpr Qt::KeyboardModifiers kCommandModifiers = Qt::ControlModifier | Qt::MetaModifier;

bool IsBackspace(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Backspace && (event->modifiers() & (kCommandModifiers | Qt::AltModifier)) == 0;
}

// A key that types its text: printable, with no command modifier.
bool IsTyping(const QKeyEvent* event)
{
    const QString typed = event->text();
    return !typed.isEmpty() && typed.at(0).isPrint() && (event->modifiers() & kCommandModifiers) == 0;
}

// Redo by both of the keys people know it by, whichever of them the
// platform's scheme names; Shift+F10 for the context menu, as elsewhere.
std::optional<KeyAction> FixedKeyOf(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event->key();
    if ((key == Qt::Key_Z && modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) ||
        (key == Qt::Key_Y && modifiers == Qt::ControlModifier))
        return KeyAction::Redo;
    if (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier)
        return KeyAction::ContextMenu;
    return std::nullopt;
}

} // namespace

std::optional<KeyAction> KeyActionOf(const QKeyEvent& event)
{
    if (const KeyBinding* binding = BindingOf(event))
        return binding->Action;
    if (const std::optional<KeyAction> fixed = FixedKeyOf(&event))
        return fixed;
    if (IsBackspace(&event))
        return KeyAction::ErasePrevious;
    if (IsTyping(&event))
        return KeyAction::Type;
    return std::nullopt;
}

} // namespace lineedit

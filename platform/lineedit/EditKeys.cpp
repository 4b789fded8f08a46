// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "lineedit/EditKeys.h"

namespace lineedit {

namespace {

// Maps one key event to at most one edit action. KeyActionOf asks four sources in turn and takes
// the first answer: the table of the platform's standard keys, a few fixed combinations,
// Backspace, and last the keys that produce printable text. Nothing here changes the text; the
// caller carries the action out. TEdit asks twice for a key, at the shortcut override and at the
// press, so the answer has to come from the event alone and hold no state between calls.
struct KeyBinding {
    QKeySequence::StandardKey Key;
    text::KeyAction Action;
};

// The first matching row wins, so moving a row can change what a key does where the platform gives
// one combination to two standard keys.
constexpr KeyBinding kKeyBindings[] = {
    {QKeySequence::SelectAll, text::KeyAction::SelectAll},
    {QKeySequence::Undo, text::KeyAction::Undo},
    {QKeySequence::Redo, text::KeyAction::Redo},
    {QKeySequence::Copy, text::KeyAction::Copy},
    {QKeySequence::Cut, text::KeyAction::Cut},
    {QKeySequence::Paste, text::KeyAction::Paste},
    {QKeySequence::MoveToNextChar, text::KeyAction::NextChar},
    {QKeySequence::MoveToPreviousChar, text::KeyAction::PreviousChar},
    {QKeySequence::SelectNextChar, text::KeyAction::SelectNextChar},
    {QKeySequence::SelectPreviousChar, text::KeyAction::SelectPreviousChar},
    // One line: its start and end are the text's.
    {QKeySequence::MoveToStartOfLine, text::KeyAction::Start},
    {QKeySequence::MoveToStartOfBlock, text::KeyAction::Start},
    {QKeySequence::MoveToStartOfDocument, text::KeyAction::Start},
    {QKeySequence::MoveToEndOfLine, text::KeyAction::End},
    {QKeySequence::MoveToEndOfBlock, text::KeyAction::End},
    {QKeySequence::MoveToEndOfDocument, text::KeyAction::End},
    {QKeySequence::SelectStartOfLine, text::KeyAction::SelectToStart},
    {QKeySequence::SelectStartOfBlock, text::KeyAction::SelectToStart},
    {QKeySequence::SelectStartOfDocument, text::KeyAction::SelectToStart},
    {QKeySequence::SelectEndOfLine, text::KeyAction::SelectToEnd},
    {QKeySequence::SelectEndOfBlock, text::KeyAction::SelectToEnd},
    {QKeySequence::SelectEndOfDocument, text::KeyAction::SelectToEnd},
    {QKeySequence::MoveToNextWord, text::KeyAction::NextWord},
    {QKeySequence::MoveToPreviousWord, text::KeyAction::PreviousWord},
    {QKeySequence::SelectNextWord, text::KeyAction::SelectNextWord},
    {QKeySequence::SelectPreviousWord, text::KeyAction::SelectPreviousWord},
    {QKeySequence::DeleteStartOfWord, text::KeyAction::EraseWordBefore},
    {QKeySequence::DeleteEndOfWord, text::KeyAction::EraseWordAfter},
    {QKeySequence::Delete, text::KeyAction::EraseNext},
};

// The result points into the static table, so it stays valid after the call; null means that no
// standard key matched.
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
    // Shift is not in the mask, so Shift+Backspace erases as well, while Ctrl, Alt or Meta turns
    // this rule off.
    return event->key() == Qt::Key_Backspace && (event->modifiers() & (kCommandModifiers | Qt::AltModifier)) == 0;
}

// A key that types its text: printable, with no command modifier.
bool IsTyping(const QKeyEvent* event)
{
    const QString typed = event->text();
    // Enter and Escape carry control characters as their text, which are not printable and so fail
    // here. Alt is not refused, so a character that the layout gives with Alt is still typed.
    return !typed.isEmpty() && typed.at(0).isPrint() && (event->modifiers() & kCommandModifiers) == 0;
}

// Redo by both of the keys people know it by, whichever of them the
// platform's scheme names; Shift+F10 for the context menu, as elsewhere.
std::optional<text::KeyAction> FixedKeyOf(const QKeyEvent* event)
{
    // Other flags, such as the keypad's, are dropped first, because the comparisons below want the
    // exact set of modifiers: Ctrl+Alt+Y is no redo.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event->key();
    if ((key == Qt::Key_Z && modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) ||
        (key == Qt::Key_Y && modifiers == Qt::ControlModifier))
        return text::KeyAction::Redo;
    if (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier)
        return text::KeyAction::ContextMenu;
    return std::nullopt;
}

} // namespace

std::optional<text::KeyAction> KeyActionOf(const QKeyEvent& event)
{
    // The table goes first, so the platform's own meaning of a combination wins over the fixed
    // ones below.
    if (const KeyBinding* binding = BindingOf(event))
        return binding->Action;
    if (const std::optional<text::KeyAction> fixed = FixedKeyOf(&event))
        return fixed;
    if (IsBackspace(&event))
        return text::KeyAction::ErasePrevious;
    if (IsTyping(&event))
        return text::KeyAction::Type;
    return std::nullopt;
}

} // namespace lineedit

// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// What a person asks of a one-line edit, whatever key or menu asked it.

#include <cstdint>

namespace text {

enum class KeyAction : std::uint8_t {
    SelectAll,
    Undo,
    Redo,
    Copy,
    Cut,
    Paste,
    NextChar,
    PreviousChar,
    SelectNextChar,
    SelectPreviousChar,
    Start,
    End,
    SelectToStart,
    SelectToEnd,
    NextWord,
    PreviousWord,
    SelectNextWord,
    SelectPreviousWord,
    EraseWordBefore,
    EraseWordAfter,
    EraseNext,
    // Backspace, and a key that types its text.
    ErasePrevious,
    Type,
    // The context menu from the keyboard (Shift+F10; the Menu key reaches
    // the edit as a context-menu event of its own).
    ContextMenu,
};

} // namespace text

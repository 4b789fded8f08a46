// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// What a person asks of a one-line edit, whatever key or menu asked it.

#include <cstdint>

namespace lineedit {

enum class KeyAction : std::uint8_t {
    SelectAll, Undo, Copy, Cut, Paste,
    NextChar, PreviousChar, SelectNextChar, SelectPreviousChar,
    Start, End, SelectToStart, SelectToEnd,
    NextWord, PreviousWord, SelectNextWord, SelectPreviousWord,
    EraseWordBefore, EraseWordAfter, EraseNext,
    // Backspace, and a key that types its text.
    ErasePrevious, Type,
};

} // namespace lineedit

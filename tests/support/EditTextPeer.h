// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// What the tests look at inside an EditText: its pieces and their buffers.

#include "text/EditText.h"

#include <algorithm>
#include <cstddef>

namespace test_support {

class EditTextPeer {
public:
    static std::size_t PieceCount(const text::EditText& text) noexcept { return text.pieces_.size(); }

    // The pieces whose bytes are generated.
    static std::size_t GeneratedPieceCount(const text::EditText& text) noexcept
    {
        return static_cast<std::size_t>(
            std::count_if(text.pieces_.begin(), text.pieces_.end(),
                          [](const text::EditText::Piece& piece) { return piece.Generated(); }));
    }

    // Whether some piece lies in a buffer that texts still add typing to.
    static bool SharesGrowingBuffer(const text::EditText& text) noexcept
    {
        return std::any_of(text.pieces_.begin(), text.pieces_.end(),
                           [](const text::EditText::Piece& piece) { return piece.Source->Growing; });
    }
};

} // namespace test_support

// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// An edit's state written as its text with '|' at the caret and '^' at the
// anchor when something is selected: "ab^cd|" has "cd" selected, the caret
// after it. Positions are byte offsets of the UTF-8 text.

#include <cstddef>
#include <string>
#include <string_view>

namespace test_support {

struct MarkedState {
    std::string Text;
    std::size_t Caret = 0;
    std::size_t Anchor = 0;
};

inline MarkedState ParseMarks(std::string_view marked)
{
    MarkedState state;
    bool anchorSeen = false;
    for (const char c : marked) {
        if (c == '|') {
            state.Caret = state.Text.size();
        } else if (c == '^') {
            state.Anchor = state.Text.size();
            anchorSeen = true;
        } else {
            state.Text += c;
        }
    }
    if (!anchorSeen)
        state.Anchor = state.Caret;
    return state;
}

inline std::string Marks(std::string_view text, std::size_t caret, std::size_t anchor)
{
    std::string out;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if (at == anchor && anchor != caret)
            out += '^';
        if (at == caret)
            out += '|';
        if (at < text.size())
            out += text[at];
    }
    return out;
}

} // namespace test_support

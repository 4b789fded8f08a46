// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// An edit's state written as its text with '|' at the caret and '^' at the
// anchor when something is selected: "ab^cd|" has "cd" selected, the caret
// after it. Positions are byte offsets of the UTF-8 text.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace test_support {

struct MarkedState {
    std::string Text;
    std::size_t Caret = 0;
    std::size_t Anchor = 0;
};

// Throws std::invalid_argument for a marked text that does not say one
// state: no caret or more than one, more than one anchor, an anchor at the
// caret (an empty selection has no anchor mark), or a mark inside a UTF-8
// sequence. A case with a slip in its marks then fails instead of testing
// some other state.
inline MarkedState ParseMarks(std::string_view marked)
{
    const auto malformed = [marked](const char* why) {
        return std::invalid_argument("malformed marks (" + std::string(why) + "): \"" + std::string(marked) + '"');
    };
    const auto insideSequence = [](std::string_view rest) {
        return !rest.empty() && (static_cast<unsigned char>(rest.front()) & 0xC0) == 0x80;
    };
    MarkedState state;
    bool caretSeen = false;
    bool anchorSeen = false;
    for (std::size_t i = 0; i < marked.size(); ++i) {
        const char c = marked[i];
        if (c != '|' && c != '^') {
            state.Text += c;
            continue;
        }
        if (insideSequence(marked.substr(i + 1)))
            throw malformed("a mark inside a UTF-8 sequence");
        if (c == '|') {
            if (caretSeen)
                throw malformed("two carets");
            caretSeen = true;
            state.Caret = state.Text.size();
        } else {
            if (anchorSeen)
                throw malformed("two anchors");
            anchorSeen = true;
            state.Anchor = state.Text.size();
        }
    }
    if (!caretSeen)
        throw malformed("no caret");
    if (!anchorSeen)
        state.Anchor = state.Caret;
    else if (state.Anchor == state.Caret)
        throw malformed("an anchor at the caret");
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

// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "FailureExcerpt.h"

#include "Failures.h"

namespace {

bool IsContinuationByte(char c) noexcept
{
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

// The number of bytes a code point starting with `lead` takes in UTF-8;
// 1 for a byte no code point starts with.
std::size_t SequenceLength(char lead) noexcept
{
    const auto byte = static_cast<unsigned char>(lead);
    if (byte >= 0xF0u && byte <= 0xF7u)
        return 4;
    if (byte >= 0xE0u)
        return byte <= 0xEFu ? 3 : 1;
    if (byte >= 0xC0u)
        return 2;
    return 1;
}

// The end of the code point starting at `from`: its lead byte and the
// continuation bytes that follow it, at most as many as the lead announces.
// A stray continuation byte, or a lead without its continuation bytes, ends
// where its valid part ends.
std::size_t NextBoundary(std::string_view text, std::size_t from) noexcept
{
    const std::size_t length = SequenceLength(text[from]);
    std::size_t end = from + 1;
    if (length > 1) {
        while (end < text.size() && end - from < length && IsContinuationByte(text[end]))
            ++end;
    }
    return end;
}

// The start of the code point ending at `to` (0 < to), by the same reading as
// NextBoundary: a code point is at most 4 bytes, so its lead lies at most 3
// bytes before its last byte.
std::size_t PreviousBoundary(std::string_view text, std::size_t to) noexcept
{
    const std::size_t last = to - 1;
    std::size_t lead = last;
    while (lead > 0 && last - lead < 3 && IsContinuationByte(text[lead]))
        --lead;
    return NextBoundary(text, lead) == to ? lead : last;
}

} // namespace

std::string FailureDisplayExcerpt(std::string_view message)
{
    // Walk at most kFailureExcerptLimit + 1 code points from the start: enough
    // to tell a long message from a short one, and it marks the head's end.
    std::size_t headEnd = 0;
    std::size_t position = 0;
    std::size_t count = 0;
    while (position < message.size() && count <= kFailureExcerptLimit) {
        position = NextBoundary(message, position);
        ++count;
        if (count == kFailureExcerptKeep)
            headEnd = position;
    }
    if (count <= kFailureExcerptLimit)
        return FailureDisplayText(message);

    std::size_t tailStart = message.size();
    for (std::size_t i = 0; i < kFailureExcerptKeep && tailStart > headEnd; ++i)
        tailStart = PreviousBoundary(message, tailStart);

    const std::string_view head = message.substr(0, headEnd);
    const std::string tail = FailureDisplayText(message.substr(tailStart));
    static constexpr std::string_view kMarker = " \xE2\x80\xA6 "; // " … ", U+2026 between blanks
    std::string excerpt;
    excerpt.reserve(head.size() + kMarker.size() + tail.size());
    excerpt.append(head).append(kMarker).append(tail);
    return excerpt;
}

std::string WithBidiControlsShown(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // U+202A..U+202E are E2 80 AA..AE; U+2066..U+2069 are E2 81 A6..A9.
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
        const bool control = i + 2 < text.size() && byte(0) == 0xE2 &&
                             ((byte(1) == 0x80 && byte(2) >= 0xAA && byte(2) <= 0xAE) ||
                              (byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9));
        if (!control) {
            out.push_back(text[i]);
            continue;
        }
        for (std::size_t k = 0; k < 3; ++k) {
            const unsigned char b = byte(k);
            out.push_back('\\');
            out.push_back(static_cast<char>('0' + (b >> 6)));
            out.push_back(static_cast<char>('0' + ((b >> 3) & 7)));
            out.push_back(static_cast<char>('0' + (b & 7)));
        }
        i += 2;
    }
    return out;
}

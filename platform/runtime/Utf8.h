// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// UTF-8 decoding as the program divides text into characters: a well-formed
// sequence is one character, every other byte (overlong forms, surrogates and
// values beyond U+10FFFF included) one of its own (U+FFFD).

#include <cstddef>
#include <string_view>

namespace runtime::utf8 {

constexpr bool IsContinuation(unsigned char byte) noexcept
{
    return (byte & 0xC0U) == 0x80U;
}

// Bytes that may start a well-formed sequence of two to four bytes.
constexpr bool IsLead(unsigned char byte) noexcept
{
    return byte >= 0xC2 && byte <= 0xF4;
}

// Bytes that are never part of a well-formed sequence when one is read from
// a boundary on: each is a character of its own, U+FFFD.
constexpr bool IsStray(unsigned char byte) noexcept
{
    return (byte >= 0x80 && byte <= 0xC1) || byte >= 0xF5;
}

// The ASCII characters that form words: digits, Latin letters and '_'.
// Every other ASCII character is a blank (controls, ' ') or punctuation.
constexpr bool IsAsciiWord(unsigned char byte) noexcept
{
    return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || byte == '_';
}

// The length of the well-formed UTF-8 sequence at the start of `b` (`n` bytes
// there, n >= 1), or 1 when there is none; its code point in `code`.
inline std::size_t DecodeSequence(const unsigned char* b, std::size_t n, char32_t& code) noexcept
{
    const unsigned char lead = b[0];
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    }
    code = 0xFFFD;
    if (length == 0 || n < length || b[1] < low || b[1] > high)
        return 1;
    for (std::size_t k = 2; k < length; ++k)
        if (!IsContinuation(b[k]))
            return 1;
    char32_t value = lead & (0xFFU >> (length + 1));
    for (std::size_t k = 1; k < length; ++k)
        value = (value << 6) | (b[k] & 0x3FU);
    code = value;
    return length;
}

// The UTF-16 code units a character saves against its UTF-8 bytes, for the
// character starting at `b` (`n` bytes there, n >= 1): 1 for a two-byte
// sequence, 2 for a three- or four-byte one (a surrogate pair is two units),
// 0 for any other byte. The units before a boundary are its byte offset less
// these weights of every byte before it: a weight belongs to a lead byte and
// depends only on the bytes from it on.
inline unsigned WeightAt(const unsigned char* b, std::size_t n) noexcept
{
    if (b[0] < 0xC2 || b[0] > 0xF4)
        return 0;
    char32_t code = 0;
    const std::size_t length = DecodeSequence(b, n < 4 ? n : 4, code);
    return length == 1 ? 0 : length == 2 ? 1 : 2;
}

// Boundaries of characters in a text held in one piece, as DecodeSequence
// divides it. The boundary after the one at `at` (the text's end stays).
inline std::size_t NextBoundary(std::string_view text, std::size_t at) noexcept
{
    if (at >= text.size())
        return text.size();
    const std::size_t n = text.size() - at;
    char32_t code = 0;
    return at + DecodeSequence(reinterpret_cast<const unsigned char*>(text.data()) + at, n < 4 ? n : 4, code);
}

// The boundary before `at` (> 0, a boundary): a well-formed sequence ending
// at `at` starts with a lead byte one to three bytes further back; otherwise
// the byte before is a character of its own.
inline std::size_t PreviousBoundary(std::string_view text, std::size_t at) noexcept
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (!IsContinuation(byte(at - 1)))
        return at - 1;
    for (std::size_t k = 2; k <= 4 && k <= at; ++k) {
        if (IsContinuation(byte(at - k)))
            continue;
        return NextBoundary(text, at - k) == at ? at - k : at - 1;
    }
    return at - 1;
}

} // namespace runtime::utf8

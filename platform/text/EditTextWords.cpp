// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// Moving by words in the edit's text. A move scans the bytes of contiguous
// runs directly: ASCII sixteen bytes at a time where the whole block is of
// the kind being skipped, other characters decoded in place; only a
// character that crosses the end of a run takes the general way.

#include "text/EditText.h"

#include "runtime/Utf8.h"
#include "runtime/Utf8Blocks.h"

#include <array>

namespace text {

using runtime::utf8::DecodeSequence;
using runtime::utf8::IsAsciiWord;
using runtime::utf8::IsContinuation;
using runtime::utf8::IsLead;
using runtime::utf8::IsStray;

CharKind KindOf(char32_t c) noexcept
{
    if (c == U' ' || c == U'\t' || c == 0xA0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200B))
        return CharKind::Blank;
    if (c < 0x80)
        return IsAsciiWord(static_cast<unsigned char>(c)) ? CharKind::Word
                                                          : (c < 0x20 ? CharKind::Blank : CharKind::Punctuation);
    // Outside ASCII, the punctuation and symbol blocks that common texts use;
    // everything else (letters of every script, digits) forms words.
    if ((c >= 0xA1 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2010 && c <= 0x2BFF) ||
        (c >= 0x3001 && c <= 0x303F) || c == 0xFFFD)
        return CharKind::Punctuation;
    return CharKind::Word;
}

namespace {

constexpr auto kAsciiKinds = [] {
    std::array<CharKind, 128> kinds{};
    for (unsigned char c = 0; c < 128; ++c)
        kinds[c] = c == ' ' || c < 0x20 ? CharKind::Blank : IsAsciiWord(c) ? CharKind::Word : CharKind::Punctuation;
    return kinds;
}();

// The offset past the blocks of sixteen bytes from j on (up to n) that are
// all single characters of `kind`: ASCII of the kind, or (for punctuation)
// stray bytes when `strayToo`; and the offset before such blocks ending at
// j. The kind is looked at once, not at every block.
template <class Block>
inline std::size_t BlocksAfter(const unsigned char* b, std::size_t j, std::size_t n, Block block) noexcept
{
    while (j + runtime::utf8::block::kSize <= n && block(b + j))
        j += runtime::utf8::block::kSize;
    return j;
}

template <class Block>
inline std::size_t BlocksBefore(const unsigned char* b, std::size_t j, Block block) noexcept
{
    while (j >= runtime::utf8::block::kSize && block(b + j - runtime::utf8::block::kSize))
        j -= runtime::utf8::block::kSize;
    return j;
}

inline bool PunctuationOrStray(const unsigned char* b) noexcept
{
    return runtime::utf8::block::AsciiPunctuation(b, true);
}

inline bool Punctuation(const unsigned char* b) noexcept
{
    return runtime::utf8::block::AsciiPunctuation(b, false);
}

// Whether the sixteen bytes before j are punctuation characters of their
// own: ASCII punctuation or stray bytes, none of the three bytes before them
// leading a sequence that could reach into them.
inline bool StrayBlockBefore(const unsigned char* b, std::size_t j) noexcept
{
    return j >= 19 && PunctuationOrStray(b + j - 16) && !IsLead(b[j - 17]) && !IsLead(b[j - 18]) && !IsLead(b[j - 19]);
}

inline std::size_t SkipBlocksForward(const unsigned char* b, std::size_t j, std::size_t n, CharKind kind) noexcept
{
    switch (kind) {
    case CharKind::Word:
        return BlocksAfter(b, j, n, runtime::utf8::block::AsciiWords);
    case CharKind::Blank:
        return BlocksAfter(b, j, n, runtime::utf8::block::AsciiBlanks);
    default:
        return BlocksAfter(b, j, n, PunctuationOrStray);
    }
}

inline std::size_t SkipBlocksBackward(const unsigned char* b, std::size_t j, CharKind kind) noexcept
{
    switch (kind) {
    case CharKind::Word:
        return BlocksBefore(b, j, runtime::utf8::block::AsciiWords);
    case CharKind::Blank:
        return BlocksBefore(b, j, runtime::utf8::block::AsciiBlanks);
    default:
        return BlocksBefore(b, j, Punctuation);
    }
}

// Whether the sixteen bytes at b are eight two-byte sequences with leads
// C4 to DF (U+0100 to U+07FF: Cyrillic, Greek, Hebrew, Arabic and more), or
// four four-byte sequences (U+10000 and above: emoji and the like); both are
// always word characters. b[0] must be a boundary or a lead byte.
inline bool BlockOfWordSequences(const unsigned char* b) noexcept
{
    return runtime::utf8::block::TwoOrFourByteSequences(b, 0xC4);
}

} // namespace

std::string_view EditText::RunFrom(std::size_t at, char (&scratch)[kScratch]) const noexcept
{
    std::size_t within = 0;
    const Piece& piece = pieces_[PieceAt(at, within)];
    const std::size_t length = piece.Length - within;
    if (!piece.Generated())
        return {piece.Data() + within, length};
    const std::size_t take = std::min(length, kScratch);
    Generate(piece, within, take, scratch);
    return {scratch, take};
}

std::string_view EditText::RunBefore(std::size_t at, char (&scratch)[kScratch]) const noexcept
{
    std::size_t within = 0;
    const std::size_t i = PieceAt(at - 1, within);
    const Piece& piece = pieces_[i];
    ++within; // bytes of the piece before `at`
    if (!piece.Generated())
        return {piece.Data(), within};
    const std::size_t take = std::min(within, kScratch);
    Generate(piece, within - take, take, scratch);
    return {scratch, take};
}

std::size_t EditText::SkipForward(std::size_t at, CharKind kind) const noexcept
{
    char scratch[kScratch];
    while (at < size_) {
        const std::string_view run = RunFrom(at, scratch);
        const auto* b = reinterpret_cast<const unsigned char*>(run.data());
        const std::size_t n = run.size();
        const bool last = at + n == size_;
        std::size_t j = 0;
        while (j < n) {
            const unsigned char c = b[j];
            if (c < 0x80 || IsStray(c)) {
                if ((c < 0x80 ? kAsciiKinds[c] : CharKind::Punctuation) != kind)
                    return at + j;
                j = SkipBlocksForward(b, j + 1, n, kind);
                continue;
            }
            if (kind == CharKind::Word && j + 16 <= n && BlockOfWordSequences(b + j)) {
                j = BlocksAfter(b, j + 16, n, BlockOfWordSequences);
                continue;
            }
            if (n - j < 4 && !last)
                break; // the character may go on in the next piece
            char32_t code = 0;
            const std::size_t length = DecodeSequence(b + j, std::min<std::size_t>(n - j, 4), code);
            if (KindOf(code) != kind)
                return at + j;
            j += length;
        }
        if (j >= n) {
            at += n;
            continue;
        }
        at += j;
        if (KindOf(CodePointAt(at)) != kind)
            return at;
        at = NextBoundary(at);
    }
    return size_;
}

std::size_t EditText::SkipBackward(std::size_t at, CharKind kind) const noexcept
{
    char scratch[kScratch];
    while (at > 0) {
        const std::string_view run = RunBefore(at, scratch);
        const auto* b = reinterpret_cast<const unsigned char*>(run.data());
        const std::size_t n = run.size();
        const std::size_t base = at - n; // text offset of b[0]
        std::size_t j = n;
        while (j > 0) {
            const unsigned char c = b[j - 1];
            if (c < 0x80) {
                if (kAsciiKinds[c] != kind)
                    return base + j;
                j = SkipBlocksBackward(b, j - 1, kind);
                continue;
            }
            if (kind == CharKind::Word && j >= 16 && BlockOfWordSequences(b + j - 16)) {
                j = BlocksBefore(b, j - 16, BlockOfWordSequences);
                continue;
            }
            if (kind == CharKind::Punctuation && StrayBlockBefore(b, j)) {
                j -= 16;
                while (StrayBlockBefore(b, j))
                    j -= 16;
                continue;
            }
            // The character before j starts at the last non-continuation byte
            // at most four back when it is a well-formed sequence ending at j,
            // else it is the byte before j alone.
            std::size_t length = 1;
            char32_t code = 0xFFFD;
            if (IsContinuation(c)) {
                std::size_t k = 2;
                while (k <= 4 && k <= j && IsContinuation(b[j - k]))
                    ++k;
                if (k > j && base > 0 && k <= 4)
                    break; // its lead may lie in the piece before
                if (k <= 4 && k <= j) {
                    char32_t decoded = 0;
                    if (DecodeSequence(b + j - k, k, decoded) == k) {
                        length = k;
                        code = decoded;
                    }
                }
            }
            if (KindOf(code) != kind)
                return base + j;
            j -= length;
        }
        if (j == 0) {
            at = base;
            continue;
        }
        at = base + j;
        const std::size_t previous = PreviousBoundary(at);
        if (KindOf(CodePointAt(previous)) != kind)
            return at;
        at = previous;
    }
    return 0;
}

std::size_t EditText::NextWordStart(std::size_t at) const noexcept
{
    if (at >= size_)
        return size_;
    const CharKind kind = KindOf(CodePointAt(at));
    if (kind != CharKind::Blank)
        at = SkipForward(at, kind);
    return SkipForward(at, CharKind::Blank);
}

std::size_t EditText::PreviousWordStart(std::size_t at) const noexcept
{
    at = SkipBackward(std::min(at, size_), CharKind::Blank);
    if (at == 0)
        return 0;
    return SkipBackward(at, KindOf(CodePointAt(PreviousBoundary(at))));
}

ByteRange EditText::WordAround(std::size_t at) const noexcept
{
    at = std::min(at, size_);
    if (size_ == 0)
        return {0, 0};
    if (at == size_)
        at = PreviousBoundary(at);
    const CharKind kind = KindOf(CodePointAt(at));
    return {SkipBackward(at, kind), SkipForward(NextBoundary(at), kind)};
}

} // namespace text

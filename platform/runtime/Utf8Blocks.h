// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Predicates over sixteen bytes of UTF-8 at once, for the loops that walk
// long texts (counting UTF-16 units, moving by words, the Latin-1 check of a
// selection, the excerpt of a failure message): each says whether a whole
// block is of one simple form, so that the loop may step over it without
// decoding. A false answer only means "decode these bytes one by one".
// Internal to those loops; Utf8.h is the vocabulary they share. Each
// predicate reads exactly the sixteen bytes at `b` and gives the answer
// of the plain forms written beside it where SSE2 is missing.

#include "runtime/Utf8.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace runtime::utf8::block {

inline constexpr std::size_t kSize = 16;

#if defined(__SSE2__)
namespace detail {

inline __m128i Load(const unsigned char* b) noexcept
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
}

// Lanes of v from lo to hi (as unsigned bytes).
inline __m128i InRange(__m128i v, unsigned char lo, unsigned char hi) noexcept
{
    const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
    return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(0x80 + (hi - lo) + 1 - 256)));
}

inline __m128i Equal(__m128i v, unsigned char c) noexcept
{
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)));
}

inline int Mask(__m128i lanes) noexcept
{
    return _mm_movemask_epi8(lanes);
}

inline __m128i AsciiWordLanes(__m128i v) noexcept
{
    return _mm_or_si128(_mm_or_si128(InRange(v, '0', '9'), InRange(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z')),
                        Equal(v, '_'));
}

// Whether lanes 0, 4, 8 and 12 of v lead a four-byte sequence together with
// the lane after each (the continuation bytes are looked at by the caller).
inline bool FourByteLeads(__m128i v) noexcept
{
    const __m128i second = _mm_srli_si128(v, 1);
    const __m128i lead =
        _mm_or_si128(InRange(v, 0xF1, 0xF3), _mm_or_si128(_mm_and_si128(Equal(v, 0xF0), InRange(second, 0x90, 0xBF)),
                                                          _mm_and_si128(Equal(v, 0xF4), InRange(second, 0x80, 0x8F))));
    return (Mask(lead) & 0x1111) == 0x1111;
}

} // namespace detail
#endif

// Eight bytes of ASCII at b (no SIMD needed: one 64-bit word).
inline bool Ascii8(const unsigned char* b) noexcept
{
    std::uint64_t word = 0;
    std::memcpy(&word, b, 8);
    return (word & 0x8080808080808080ULL) == 0;
}

// Sixteen ASCII characters.
inline bool Ascii(const unsigned char* b) noexcept
{
#if defined(__SSE2__)
    return detail::Mask(detail::Load(b)) == 0;
#else
    return Ascii8(b) && Ascii8(b + 8);
#endif
}

// No byte that may lead a sequence (IsLead): every byte is a character of
// its own or continues a sequence that started before b.
inline bool NoLead(const unsigned char* b) noexcept
{
#if defined(__SSE2__)
    return detail::Mask(detail::InRange(detail::Load(b), 0xC2, 0xF4)) == 0;
#else
    for (std::size_t k = 0; k < kSize; ++k)
        if (IsLead(b[k]))
            return false;
    return true;
#endif
}

// Eight two-byte sequences whose lead bytes lie from `lowest` to `highest`
// (within C2 to DF): C2 to C3 is U+0080 to U+00FF, C4 to DF U+0100 to U+07FF.
inline bool TwoByteSequences(const unsigned char* b, unsigned char lowest, unsigned char highest) noexcept
{
#if defined(__SSE2__)
    const __m128i v = detail::Load(b);
    return (detail::Mask(detail::InRange(v, lowest, highest)) & 0x5555) == 0x5555 &&
           (detail::Mask(detail::InRange(v, 0x80, 0xBF)) & 0xAAAA) == 0xAAAA;
#else
    for (std::size_t k = 0; k < kSize; k += 2)
        if (b[k] < lowest || b[k] > highest || !IsContinuation(b[k + 1]))
            return false;
    return true;
#endif
}

// Four well-formed four-byte sequences (U+10000 to U+10FFFF).
inline bool FourByteSequences(const unsigned char* b) noexcept
{
#if defined(__SSE2__)
    using namespace detail;
    const __m128i v = Load(b);
    return (Mask(InRange(v, 0x80, 0xBF)) & 0xEEEE) == 0xEEEE && FourByteLeads(v);
#else
    for (std::size_t k = 0; k < kSize; k += 4) {
        char32_t code = 0;
        if (b[k] < 0xF0 || DecodeSequence(b + k, 4, code) != 4)
            return false;
    }
    return true;
#endif
}

// Either of the two: eight two-byte sequences with leads from `lowest` to
// DF, or four four-byte sequences; the continuation bytes looked at once.
inline bool TwoOrFourByteSequences(const unsigned char* b, unsigned char lowest) noexcept
{
#if defined(__SSE2__)
    using namespace detail;
    const __m128i v = Load(b);
    const int continuation = Mask(InRange(v, 0x80, 0xBF));
    if ((Mask(InRange(v, lowest, 0xDF)) & 0x5555) == 0x5555 && (continuation & 0xAAAA) == 0xAAAA)
        return true;
    return (continuation & 0xEEEE) == 0xEEEE && FourByteLeads(v);
#else
    return TwoByteSequences(b, lowest, 0xDF) || FourByteSequences(b);
#endif
}

// Sixteen ASCII word characters (IsAsciiWord).
inline bool AsciiWords(const unsigned char* b) noexcept
{
#if defined(__SSE2__)
    return detail::Mask(detail::AsciiWordLanes(detail::Load(b))) == 0xFFFF;
#else
    for (std::size_t k = 0; k < kSize; ++k)
        if (!IsAsciiWord(b[k]))
            return false;
    return true;
#endif
}

// Sixteen ASCII blanks: controls and ' '.
inline bool AsciiBlanks(const unsigned char* b) noexcept
{
#if defined(__SSE2__)
    const __m128i v = detail::Load(b);
    return detail::Mask(_mm_or_si128(detail::InRange(v, 0, 0x1F), detail::Equal(v, ' '))) == 0xFFFF;
#else
    for (std::size_t k = 0; k < kSize; ++k)
        if (b[k] > ' ')
            return false;
    return true;
#endif
}

// Sixteen bytes each a punctuation character of ASCII (0x21 to 0x7F, no word
// character) or, when `strayToo`, a stray byte (IsStray).
inline bool AsciiPunctuation(const unsigned char* b, bool strayToo) noexcept
{
#if defined(__SSE2__)
    using namespace detail;
    const __m128i v = Load(b);
    __m128i match = _mm_andnot_si128(AsciiWordLanes(v), InRange(v, 0x21, 0x7F));
    if (strayToo)
        match = _mm_or_si128(match, _mm_or_si128(InRange(v, 0x80, 0xC1), InRange(v, 0xF5, 0xFF)));
    return Mask(match) == 0xFFFF;
#else
    for (std::size_t k = 0; k < kSize; ++k) {
        const unsigned char c = b[k];
        if (c < 0x80 ? c < 0x21 || IsAsciiWord(c) : !(strayToo && IsStray(c)))
            return false;
    }
    return true;
#endif
}

// The UTF-16 units the sixteen bytes at b save against their bytes (the sum
// of WeightAt over them, whatever follows) when they are of a form that
// settles it without decoding: no lead byte at all (0), eight two-byte
// sequences or four four-byte ones (8); otherwise -1.
inline int Weight(const unsigned char* b) noexcept
{
#if defined(__SSE2__)
    // The steps of NoLead and TwoOrFourByteSequences on one load.
    using namespace detail;
    const __m128i v = Load(b);
    if (Mask(InRange(v, 0xC2, 0xF4)) == 0)
        return 0;
    const int continuation = Mask(InRange(v, 0x80, 0xBF));
    if ((Mask(InRange(v, 0xC2, 0xDF)) & 0x5555) == 0x5555 && (continuation & 0xAAAA) == 0xAAAA)
        return 8;
    return (continuation & 0xEEEE) == 0xEEEE && FourByteLeads(v) ? 8 : -1;
#else
    if (NoLead(b))
        return 0;
    return TwoOrFourByteSequences(b, 0xC2) ? 8 : -1;
#endif
}

} // namespace runtime::utf8::block

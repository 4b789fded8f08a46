// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The sixteen-byte predicates the text loops step by, against the scalar
// decoder: at every window of texts made of well-formed characters of every
// length, overlong forms, surrogates, values beyond U+10FFFF, stray and
// truncated bytes, each predicate says what decoding the window byte by byte
// says. The ASCII classes are written out here, not taken from the product.

#include "runtime/Utf8.h"
#include "runtime/Utf8Blocks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = const unsigned char*;

// One step of the decoder: the bytes it took and the code it gave. A byte that belongs to no
// well-formed sequence is a step of length 1.
struct Char {
    std::size_t Length;
    char32_t Code;
};

// The characters of b[0, n) as the scalar decoder divides them from b[0].
std::vector<Char> Decode(Bytes b, std::size_t n)
{
    std::vector<Char> out;
    for (std::size_t p = 0; p < n;) {
        char32_t code = 0;
        // The decoder is told how many bytes are left, at most four, so it does not look beyond n.
        // A sequence cut off by the end therefore counts byte by byte: a final E2 82 gives two
        // characters. The loop ends because each step takes at least one byte.
        const std::size_t length = runtime::utf8::DecodeSequence(b + p, std::min<std::size_t>(n - p, 4), code);
        out.push_back({length, code});
        p += length;
    }
    return out;
}

// Bytes some well-formed sequence of two or more bytes starts with, found by
// decoding every second byte after each (further bytes 0x80 continue any).
const std::array<bool, 256> kStartsSequence = [] {
    // Trying the second bytes finds leads that accept only some of them: E0 needs A0 or above, so
    // E0 80 80 fails but E0 A0 80 succeeds. C0 finds none and stays false. The inner loop stops at
    // the first success.
    std::array<bool, 256> starts{};
    for (unsigned c = 0; c < 256; ++c)
        for (unsigned s = 0; s < 256 && !starts[c]; ++s) {
            const unsigned char b[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(s), 0x80, 0x80};
            char32_t code = 0;
            starts[c] = runtime::utf8::DecodeSequence(b, 4, code) > 1;
        }
    return starts;
}();

bool Word(char32_t c)
{
    static const std::string_view kWord = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    // The range is checked before the cast, which would keep only the low byte: U+0130 would
    // become 0x30 and pass for the digit 0.
    return c < 0x80 && kWord.find(static_cast<char>(c)) != std::string_view::npos;
}

bool Punctuation(char32_t c)
{
    // What is left of ASCII after blanks, control characters up to 0x20 and word characters. That
    // includes 0x7F.
    return c > 0x20 && c < 0x80 && !Word(c);
}

// Sixteen characters of one byte each, all of which `is` holds for.
bool SixteenSingle(Bytes b, const std::function<bool(unsigned char, char32_t)>& is)
{
    // Sixteen characters from sixteen bytes leave one byte for each, so the index k serves both
    // the byte and its character. Broken bytes also count as single characters, so it is up to
    // `is` to turn them down; it gets the raw byte for that.
    const std::vector<Char> chars = Decode(b, 16);
    if (chars.size() != 16)
        return false;
    for (std::size_t k = 0; k < 16; ++k)
        if (!is(b[k], chars[k].Code))
            return false;
    return true;
}

// `count` characters of `length` bytes each, leads from lo to hi.
bool Sequences(Bytes b, std::size_t count, std::size_t length, unsigned char lo = 0, unsigned char hi = 0xFF)
{
    // Callers pass counts and lengths whose product is 16. The count alone is not enough: four
    // characters of three bytes and four of one byte are also eight characters in sixteen bytes.
    // As every earlier character had the right length, b[k * length] is the lead of character k.
    const std::vector<Char> chars = Decode(b, 16);
    if (chars.size() != count)
        return false;
    for (std::size_t k = 0; k < count; ++k)
        if (chars[k].Length != length || b[k * length] < lo || b[k * length] > hi)
            return false;
    return true;
}

// The UTF-16 units saved by the bytes b[0, 16), each weighed by decoding
// from it with the `available` bytes there are.
int WeightByDecoding(Bytes b, std::size_t available)
{
    // In UTF-16, two bytes become one unit and save 1, three become one unit and save 2, four
    // become two units and save 2. Continuation bytes decode as length 1 and add nothing, so eight
    // two-byte characters weigh 8, and so do four of four bytes.
    int sum = 0;
    for (std::size_t k = 0; k < 16; ++k) {
        char32_t code = 0;
        // `available` must be at least 16, or the subtraction would wrap. When it is more, a
        // sequence that starts near the end of the window is read past it and counts in full.
        const std::size_t length = runtime::utf8::DecodeSequence(b + k, std::min<std::size_t>(available - k, 4), code);
        sum += length == 2 ? 1 : length >= 3 ? 2 : 0;
    }
    return sum;
}

// Block is the function under test and Decoded the same statement worked out by the scalar
// decoder. The two must agree on any sixteen bytes.
struct Predicate {
    const char* Name;
    std::function<bool(Bytes)> Block;
    std::function<bool(Bytes)> Decoded;
};

const std::vector<Predicate>& Predicates()
{
    // Built on the first call and kept, so the reference handed out stays valid. Where Sequences
    // gets no bounds for the lead, its defaults admit every byte, and the length alone decides.
    static const std::vector<Predicate> table = {
        {"Ascii", runtime::utf8::block::Ascii,
         [](Bytes b) { return SixteenSingle(b, [](unsigned char, char32_t c) { return c < 0x80; }); }},
        {"Ascii8 (both halves)",
         [](Bytes b) { return runtime::utf8::block::Ascii8(b) && runtime::utf8::block::Ascii8(b + 8); },
         [](Bytes b) { return SixteenSingle(b, [](unsigned char, char32_t c) { return c < 0x80; }); }},
        {"NoLead", runtime::utf8::block::NoLead,
         [](Bytes b) {
             // Goes by what a byte could start, not by whether the sequence is complete: a lone C3
             // followed by ASCII is still a lead and makes the predicate false.
             for (std::size_t k = 0; k < 16; ++k)
                 if (kStartsSequence[b[k]])
                     return false;
             return true;
         }},
        {"TwoByteSequences C2-DF", [](Bytes b) { return runtime::utf8::block::TwoByteSequences(b, 0xC2, 0xDF); },
         [](Bytes b) { return Sequences(b, 8, 2); }},
        {"TwoByteSequences C4-DF", [](Bytes b) { return runtime::utf8::block::TwoByteSequences(b, 0xC4, 0xDF); },
         [](Bytes b) { return Sequences(b, 8, 2, 0xC4); }},
        {"TwoByteSequences C2-C3", [](Bytes b) { return runtime::utf8::block::TwoByteSequences(b, 0xC2, 0xC3); },
         [](Bytes b) { return Sequences(b, 8, 2, 0, 0xC3); }},
        {"FourByteSequences", runtime::utf8::block::FourByteSequences, [](Bytes b) { return Sequences(b, 4, 4); }},
        {"TwoOrFourByteSequences C2", [](Bytes b) { return runtime::utf8::block::TwoOrFourByteSequences(b, 0xC2); },
         [](Bytes b) { return Sequences(b, 8, 2) || Sequences(b, 4, 4); }},
        {"TwoOrFourByteSequences C4", [](Bytes b) { return runtime::utf8::block::TwoOrFourByteSequences(b, 0xC4); },
         [](Bytes b) { return Sequences(b, 8, 2, 0xC4) || Sequences(b, 4, 4); }},
        {"AsciiWords", runtime::utf8::block::AsciiWords,
         [](Bytes b) { return SixteenSingle(b, [](unsigned char, char32_t c) { return Word(c); }); }},
        {"AsciiBlanks", runtime::utf8::block::AsciiBlanks,
         [](Bytes b) { return SixteenSingle(b, [](unsigned char, char32_t c) { return c <= 0x20; }); }},
        {"AsciiPunctuation", [](Bytes b) { return runtime::utf8::block::AsciiPunctuation(b, false); },
         [](Bytes b) { return SixteenSingle(b, [](unsigned char, char32_t c) { return Punctuation(c); }); }},
        {"AsciiPunctuation with stray bytes", [](Bytes b) { return runtime::utf8::block::AsciiPunctuation(b, true); },
         [](Bytes b) {
             return SixteenSingle(b, [](unsigned char byte, char32_t c) {
                 // A stray byte is one that can start nothing, such as 80, C0 or FF. The C3 of a
                 // broken sequence decodes as a single byte too, but it is a possible lead and is
                 // refused.
                 return Punctuation(c) || (byte >= 0x80 && !kStartsSequence[byte]);
             });
         }},
        {"Weight settles", [](Bytes b) { return runtime::utf8::block::Weight(b) >= 0; },
         [](Bytes b) {
             // A weight is expected in three cases: no possible lead at all, eight two-byte
             // characters, or four of four bytes. Three-byte characters cannot fill sixteen bytes
             // evenly, so a window of them must be left undecided.
             bool lead = false;
             for (std::size_t k = 0; k < 16; ++k)
                 lead = lead || kStartsSequence[b[k]];
             return !lead || Sequences(b, 8, 2) || Sequences(b, 4, 4);
         }},
    };
    return table;
}

// The test alphabets: each entry a character, a broken form or a lone byte.
struct Alphabet {
    const char* Name;
    std::vector<std::string> Letters;
};

// The letters sit on the edges of the ranges. @, [, ` and { are the neighbours of the ASCII
// letters; C3 BF and C4 80 lie on either side of the split between lead ranges; ED 9F BF is the
// last code before the surrogates and ED A0 80 the first surrogate; F4 8F BF BF is U+10FFFF and F4
// 90 80 80 the value after it.
const std::vector<Alphabet> kAlphabets = {
    {"ASCII", {"a", "Z", "0", "9", "_", " ", "\t", "\x01", "\x1F", ".", "~", "!", "\x7F", "`", "@", "[", "{"}},
    {"two-byte", {"\xC2\x80", "\xC2\xA0", "\xC3\xA9", "\xC3\xBF", "\xC4\x80", "\xD0\xB6", "\xDF\xBF"}},
    {"three-byte", {"\xE0\xA0\x80", "\xE2\x82\xAC", "\xE3\x80\x80", "\xED\x9F\xBF", "\xEE\x80\x80", "\xEF\xBF\xBD"}},
    {"four-byte", {"\xF0\x90\x80\x80", "\xF0\x9F\x98\x80", "\xF3\xBF\xBF\xBF", "\xF4\x8F\xBF\xBF"}},
    {"broken",
     {"\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF",
      "\xF4\x90\x80\x80", "\xF5\x80", "\xF8", "\xFF", "\x80", "\xBF", "\xC3", "\xE2\x82", "\xF0\x9F\x98"}},
};

// Texts of an alphabet: a run of each letter, every letter after every
// other in runs, and letters drawn at random in runs of random length.
std::vector<std::string> TextsOf(const std::vector<std::string>& letters, unsigned seed)
{
    std::vector<std::string> texts;
    std::string runs;
    // Twenty repeats are enough for a window to lie wholly inside the run even of a one-byte
    // letter, and to be seen at several offsets.
    for (const std::string& letter : letters)
        for (int k = 0; k < 20; ++k)
            runs += letter;
    texts.push_back(runs);
    std::string pairs;
    for (const std::string& first : letters)
        for (const std::string& second : letters) {
            // Nine of the first and one of the second: for two-byte letters the run is 18 bytes
            // and holds a uniform window, after which the odd letter moves through the windows one
            // byte at a time. One-byte letters give runs of 9, so their windows always span a
            // change of run.
            for (int k = 0; k < 9; ++k)
                pairs += first;
            pairs += second;
        }
    texts.push_back(pairs);
    // The generator's numbers are fixed by the standard for a given seed, and taking the remainder
    // avoids the library's distributions, which may differ. A failure therefore comes back at the
    // same place on every run.
    std::mt19937 random(seed);
    std::string mixed;
    for (int k = 0; k < 400; ++k) {
        const std::string& letter = letters[random() % letters.size()];
        // Runs of 1 to 18 letters, so that some windows are mixed and others uniform.
        for (auto n = random() % 18 + 1; n > 0; --n)
            mixed += letter;
    }
    texts.push_back(mixed);
    return texts;
}

std::string Hex(Bytes b, std::size_t n)
{
    std::string out;
    // Two digits, a space and the terminating zero.
    char digits[4];
    for (std::size_t k = 0; k < n; ++k) {
        std::snprintf(digits, sizeof digits, "%02X ", b[k]);
        out += digits;
    }
    return out;
}

} // namespace

TEST(Utf8Blocks, EveryPredicateAgreesWithTheScalarDecoderAtEveryWindow)
{
    std::vector<Alphabet> alphabets = kAlphabets;
    // The single alphabets never put, say, ASCII beside a four-byte character. This one does, and
    // also sets broken forms next to whole ones.
    Alphabet all{"all together", {}};
    for (const Alphabet& a : kAlphabets)
        all.Letters.insert(all.Letters.end(), a.Letters.begin(), a.Letters.end());
    alphabets.push_back(all);

    const std::vector<Predicate>& predicates = Predicates();
    // held, refused and wrong are counted by the predicate's position in the table, over all
    // alphabets and texts together.
    std::vector<std::size_t> held(predicates.size());
    std::vector<std::size_t> refused(predicates.size());
    std::vector<std::size_t> wrong(predicates.size());
    std::size_t windows = 0;
    unsigned seed = 1;
    for (const Alphabet& alphabet : alphabets) {
        for (const std::string& text : TextsOf(alphabet.Letters, seed++)) {
            const auto* bytes = reinterpret_cast<Bytes>(text.data());
            // Written as a sum because text.size() - 16 would wrap for a shorter text. Each window
            // lies wholly inside the text; one of 20 bytes has five.
            for (std::size_t at = 0; at + 16 <= text.size(); ++at) {
                ++windows;
                const Bytes b = bytes + at;
                for (std::size_t i = 0; i < predicates.size(); ++i) {
                    const bool block = predicates[i].Block(b);
                    const bool decoded = predicates[i].Decoded(b);
                    (block ? held : refused)[i]++;
                    // The count goes up only on a disagreement, and only a predicate's first one
                    // is printed with its bytes. The total is reported after the loops, so a
                    // broken predicate does not flood the output.
                    if (block != decoded && wrong[i]++ == 0)
                        ADD_FAILURE() << predicates[i].Name << " says " << block << ", decoding says " << decoded
                                      << ", in " << alphabet.Name << " at " << at << ": " << Hex(b, 16);
                }
                // Where the block settles the weight, it is the decoded one
                // whatever follows the window.
                const int weight = runtime::utf8::block::Weight(b);
                // A negative weight means that the block leaves the window to be decoded. A
                // settled one is compared twice, with the rest of the text in view and with the
                // window alone: both must agree, as no sequence may run over its end.
                if (weight >= 0) {
                    EXPECT_EQ(weight, WeightByDecoding(b, text.size() - at)) << alphabet.Name << " at " << at;
                    EXPECT_EQ(weight, WeightByDecoding(b, 16)) << alphabet.Name << " at " << at;
                }
            }
        }
    }
    // Every predicate was seen to hold and to refuse, or the comparison
    // would prove nothing.
    for (std::size_t i = 0; i < predicates.size(); ++i) {
        EXPECT_GT(held[i], 0U) << predicates[i].Name;
        EXPECT_GT(refused[i], 0U) << predicates[i].Name;
        EXPECT_EQ(wrong[i], 0U) << predicates[i].Name << " of " << windows << " windows";
    }
}

// Walks each text in both directions and expects the same list of boundaries, with 0 and the size
// included. Broken bytes are single characters whichever side they are reached from.
TEST(Utf8, BoundariesOfAContiguousTextAsTheDecoderDividesIt)
{
    struct Case {
        const char* Name;
        std::string Text;
        std::vector<std::size_t> Boundaries;
    };
    // The literal with the truncated sequence is split before the "a" because a hex escape takes
    // in every hex digit that follows, and "a" is one. In D0 B6 80 the last byte is not part of
    // the pair, which gives 0, 2, 3.
    const std::vector<Case> cases = {
        {"ASCII", "ab", {0, 1, 2}},
        {"two, three and four bytes", "\xD0\xB6\xE2\x82\xAC\xF0\x9F\x98\x80", {0, 2, 5, 9}},
        {"overlong C0 80: two characters", "\xC0\x80", {0, 1, 2}},
        {"surrogate: three characters", "\xED\xA0\x80", {0, 1, 2, 3}},
        {"truncated sequence before ASCII",
         "\xE2\x82"
         "a",
         {0, 1, 2, 3}},
        {"continuation after a whole sequence", "\xD0\xB6\x80", {0, 2, 3}},
        {"truncated at the end", "a\xF0\x9F\x98", {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        // Starts with the boundary at 0, which no step forward returns. Each step's result is both
        // stored and used as the next position.
        std::vector<std::size_t> forward{0};
        for (std::size_t at = 0; at < c.Text.size();)
            forward.push_back(at = runtime::utf8::NextBoundary(c.Text, at));
        EXPECT_EQ(forward, c.Boundaries) << c.Name;
        // Steps are put in at the front, so the list comes out in ascending order and can be
        // compared directly.
        std::vector<std::size_t> backward{c.Text.size()};
        for (std::size_t at = c.Text.size(); at > 0;)
            backward.insert(backward.begin(), at = runtime::utf8::PreviousBoundary(c.Text, at));
        EXPECT_EQ(backward, c.Boundaries) << c.Name;
        // At the end of the text there is no further boundary, and the position stays where it is.
        EXPECT_EQ(runtime::utf8::NextBoundary(c.Text, c.Text.size()), c.Text.size()) << c.Name;
    }
}

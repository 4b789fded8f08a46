// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The tests' own table of what a character is to word moves and double
// clicks: a blank, part of a word, or punctuation. Written as ranges of code
// points, apart from the line edit's rule, so that a fault in that rule is
// not in the expected answer too.

#include <iterator>

namespace test_support::reference {

enum class WordClass { Blank, Word, Punctuation };

struct WordClassRange {
    char32_t first;
    char32_t last;
    WordClass wordClass;
    const char* what;
};

// Every code point not in a range is part of a word: letters of every script
// (Cyrillic, Greek, CJK ideographs, ...), digits, marks, and the C1 controls.
inline constexpr WordClassRange kWordClasses[] = {
    {0x00, 0x1F, WordClass::Blank, "C0 controls, tab among them"},
    {0x20, 0x20, WordClass::Blank, "space"},
    {0x21, 0x2F, WordClass::Punctuation, "! to /"},
    {0x30, 0x39, WordClass::Word, "digits"},
    {0x3A, 0x40, WordClass::Punctuation, ": to @"},
    {0x41, 0x5A, WordClass::Word, "A to Z"},
    {0x5B, 0x5E, WordClass::Punctuation, "[ to ^"},
    {0x5F, 0x5F, WordClass::Word, "underscore"},
    {0x60, 0x60, WordClass::Punctuation, "grave accent"},
    {0x61, 0x7A, WordClass::Word, "a to z"},
    {0x7B, 0x7F, WordClass::Punctuation, "{ to DEL"},
    {0xA0, 0xA0, WordClass::Blank, "no-break space"},
    {0xA1, 0xBF, WordClass::Punctuation, "Latin-1 punctuation and symbols"},
    {0xD7, 0xD7, WordClass::Punctuation, "multiplication sign"},
    {0xF7, 0xF7, WordClass::Punctuation, "division sign"},
    {0x2000, 0x200B, WordClass::Blank, "en quad to zero width space"},
    {0x2010, 0x2BFF, WordClass::Punctuation, "dashes, quotes, currency, arrows, mathematics, symbols"},
    {0x3000, 0x3000, WordClass::Blank, "ideographic space"},
    {0x3001, 0x303F, WordClass::Punctuation, "CJK punctuation"},
    {0xFFFD, 0xFFFD, WordClass::Punctuation, "replacement character (bytes that are no character)"},
};

inline WordClass WordClassOf(char32_t c)
{
    for (const WordClassRange& range : kWordClasses)
        if (c >= range.first && c <= range.last)
            return range.wordClass;
    return WordClass::Word;
}

} // namespace test_support::reference

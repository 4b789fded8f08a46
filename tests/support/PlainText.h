// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// A plain model of a text the edits hold, for tests to check the text model
// against: the bytes in a std::string, divided into characters by the rules
// of UTF-8 written out one by one, with UTF-16 counts and words from a
// plain walk.

#include "support/WordClasses.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace test_support::reference {

// The plain model of random edits: the text in a std::string, divided into
// characters by the rules of UTF-8 written out plainly (a well-formed
// sequence is one character, any other byte one of its own).
struct PlainChar {
    std::size_t at;
    std::size_t length;
    char32_t code;
};

inline std::vector<PlainChar> PlainChars(const std::string& s)
{
    std::vector<PlainChar> out;
    out.reserve(s.size());
    const auto byte = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
    for (std::size_t at = 0; at < s.size();) {
        const unsigned lead = byte(at);
        if (lead < 0x80) {
            out.push_back({at++, 1, lead});
            continue;
        }
        std::size_t length = 1;
        char32_t code = 0xFFFD;
        // (length, the second byte's lowest and highest value) by lead byte.
        struct Form {
            unsigned from, to;
            std::size_t length;
            unsigned low, high;
        };
        static const Form forms[] = {{0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
                                     {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F},
                                     {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
                                     {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F}};
        for (const Form& f : forms) {
            if (lead < f.from || lead > f.to || at + f.length > s.size() || byte(at + 1) < f.low ||
                byte(at + 1) > f.high)
                continue;
            bool ok = true;
            for (std::size_t k = 2; k < f.length; ++k)
                ok = ok && byte(at + k) >= 0x80 && byte(at + k) <= 0xBF;
            if (!ok)
                continue;
            length = f.length;
            code = lead & (0x7Fu >> f.length);
            for (std::size_t k = 1; k < f.length; ++k)
                code = (code << 6) | (byte(at + k) & 0x3Fu);
        }
        out.push_back({at, length, code});
        at += length;
    }
    return out;
}

// A text with its division into characters, made once per state.
struct Plain {
    explicit Plain(std::string bytes) : s(std::move(bytes)), chars(PlainChars(s)) {}
    std::string s;
    std::vector<PlainChar> chars;

    // Index of the first character starting at or after `at`.
    std::size_t IndexAt(std::size_t at) const
    {
        return static_cast<std::size_t>(std::lower_bound(chars.begin(), chars.end(), at,
                                                         [](const PlainChar& c, std::size_t v) { return c.at < v; }) -
                                        chars.begin());
    }
    std::size_t Start(std::size_t i) const { return i < chars.size() ? chars[i].at : s.size(); }
    // The character boundary at or before `at`.
    std::size_t SnapBack(std::size_t at) const
    {
        if (at >= s.size())
            return s.size();
        const std::size_t i = IndexAt(at);
        return i < chars.size() && chars[i].at == at ? at : chars[i - 1].at;
    }
    // UTF-16 units of s[0, at) (a boundary): two for a code point above U+FFFF.
    std::size_t UnitsBefore(std::size_t at) const
    {
        std::size_t units = 0;
        for (std::size_t i = 0; i < chars.size() && chars[i].at < at; ++i)
            units += chars[i].code > 0xFFFF ? 2u : 1u;
        return units;
    }
    // The last boundary with at most `units` units before it.
    std::size_t BoundaryAfterUnits(std::size_t units) const
    {
        for (const PlainChar& c : chars) {
            const std::size_t width = c.code > 0xFFFF ? 2 : 1;
            if (width > units)
                return c.at;
            units -= width;
        }
        return s.size();
    }
};

inline std::size_t UnitsBefore(const std::string& s, std::size_t at)
{
    return Plain(s).UnitsBefore(at);
}

// Ctrl+Right, Ctrl+Left and a double click from boundary `at`, character by
// character over the plain division.
struct PlainWords {
    std::size_t next, previous, aroundFrom, aroundTo;
};

inline PlainWords WordsAt(const Plain& plain, std::size_t at)
{
    const std::vector<PlainChar>& chars = plain.chars;
    const std::size_t i = plain.IndexAt(at); // the character at `at`
    const auto kind = [&](std::size_t k) { return test_support::reference::WordClassOf(chars[k].code); };
    PlainWords w{};
    std::size_t k = i;
    if (k < chars.size() && kind(k) != test_support::reference::WordClass::Blank) {
        for (const test_support::reference::WordClass first = kind(k); k < chars.size() && kind(k) == first;)
            ++k;
    }
    while (k < chars.size() && kind(k) == test_support::reference::WordClass::Blank)
        ++k;
    w.next = plain.Start(k);
    k = i;
    while (k > 0 && kind(k - 1) == test_support::reference::WordClass::Blank)
        --k;
    if (k > 0) {
        for (const test_support::reference::WordClass last = kind(k - 1); k > 0 && kind(k - 1) == last;)
            --k;
    }
    w.previous = plain.Start(k);
    if (chars.empty())
        return w;
    const std::size_t c = std::min(i, chars.size() - 1);
    std::size_t first = c;
    while (first > 0 && kind(first - 1) == kind(c))
        --first;
    std::size_t end = c + 1;
    while (end < chars.size() && kind(end) == kind(c))
        ++end;
    w.aroundFrom = plain.Start(first);
    w.aroundTo = plain.Start(end);
    return w;
}

} // namespace test_support::reference

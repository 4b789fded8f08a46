// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "lineedit/AccessibleRanges.h"

#include <algorithm>

namespace lineedit {

namespace {

// A window of a reply's size around `at`, on boundaries.
ByteRange WindowAround(const text::EditText& t, std::size_t at)
{
    const std::size_t from = t.BoundaryAtOrBefore(at > kMostReplyBytes / 2 ? at - kMostReplyBytes / 2 : 0);
    const std::size_t to = t.BoundaryAtOrBefore(std::min(t.Size(), from + kMostReplyBytes));
    return {from, to};
}

} // namespace

std::size_t ReplyEnd(const text::EditText& text, std::size_t from, std::size_t to)
{
    return std::min(to, text.BoundaryAtOrBefore(from + kMostReplyBytes));
}

std::optional<ByteRange> RangeAt(const text::EditText& t, std::size_t at, RangeKind kind)
{
    switch (kind) {
    case RangeKind::Char:
        if (at >= t.Size())
            return std::nullopt;
        return ByteRange{at, t.NextBoundary(at)};
    case RangeKind::Word: {
        // The word is looked for in a window of a reply's size around the
        // offset: one longer than that (a single long token) comes as the
        // window, as a line does, without a scan of all of it.
        const ByteRange window = WindowAround(t, at);
        const text::EditText part = t.Part(window.From, window.To - window.From);
        const ByteRange word = part.WordAround(std::min(at, window.To) - window.From);
        return ByteRange{window.From + word.From, window.From + word.To};
    }
    case RangeKind::Line: {
        const ByteRange window = WindowAround(t, at);
        return ByteRange{window.From, window.To == window.From ? t.Size() : window.To};
    }
    }
    return std::nullopt;
}

std::optional<ByteRange> RangeBefore(const text::EditText& t, std::size_t at, RangeKind kind)
{
    if (at == 0 || kind == RangeKind::Line)
        return std::nullopt;
    std::size_t from = t.PreviousBoundary(at);
    std::size_t to = at;
    if (kind == RangeKind::Word) {
        // The word before the one that holds the offset, as RangeAfter gives
        // the one after it; at the end, the last word.
        if (at < t.Size()) {
            const std::size_t start = t.WordAround(at).From;
            if (start == 0)
                return std::nullopt;
            from = t.PreviousBoundary(start);
        }
        const ByteRange word = t.WordAround(from);
        from = word.From;
        to = word.To;
    }
    return ByteRange{from, std::min(to, at)};
}

std::optional<ByteRange> RangeAfter(const text::EditText& t, std::size_t at, RangeKind kind)
{
    if (at >= t.Size() || kind == RangeKind::Line)
        return std::nullopt;
    std::size_t from = at;
    std::size_t to = t.NextBoundary(from);
    if (kind == RangeKind::Word) {
        const std::size_t end = t.WordAround(from).To;
        if (end >= t.Size())
            return std::nullopt;
        from = end;
        to = t.WordAround(from).To;
    } else {
        from = to;
        if (from >= t.Size())
            return std::nullopt;
        to = t.NextBoundary(from);
    }
    return ByteRange{from, to};
}

} // namespace lineedit

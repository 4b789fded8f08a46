// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "search/MultiplesText.h"

#include "runtime/Assert.h"
#include "runtime/Memory.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace search {

namespace {

// Each multiple is written as its digits followed by "; ". Numbers from
// 10000 on are split into a high part (n / 10000) and four low digits; the
// high part stays the same for a run of 3333 or 3334 consecutive multiples,
// so an entry costs one unaligned 16-byte store: the high digits with the
// low digits and "; " from a table shifted in after them (two 8-byte stores
// where the high part is longer than 8 digits, or without SSE2). A store may
// spill past its entry (up to 9 bytes, 2 for the 8-byte form); the next
// entry overwrites them, and the writer keeps that spill inside its buffer.
constexpr auto kLowDigits = [] {
    std::array<std::array<char, 8>, 10000> table{};
    for (std::size_t i = 0; i < 10000; ++i) {
        table[i][0] = static_cast<char>('0' + i / 1000);
        table[i][1] = static_cast<char>('0' + i / 100 % 10);
        table[i][2] = static_cast<char>('0' + i / 10 % 10);
        table[i][3] = static_cast<char>('0' + i % 10);
        table[i][4] = ';';
        table[i][5] = ' ';
    }
    return table;
}();

constexpr std::uint64_t kSpill = 2;

// What entries of `entryLength` bytes spill: the 16-byte form's store reaches
// 16 bytes from an entry's start.
constexpr std::uint64_t SpillOf(std::size_t highLength, std::size_t entryLength) noexcept
{
#if defined(__SSE2__)
    return highLength <= 8 ? 16 - entryLength : kSpill;
#else
    (void)highLength;
    (void)entryLength;
    return kSpill;
#endif
}

#if defined(__SSE2__)
// `count` entries of a high part of H digits (`prefix`: its digits in the
// low bytes, zeros above them), the low parts low, low + 3, ...
template <std::size_t H>
char* WriteRun(char* out, std::uint64_t prefix, std::uint64_t low, std::uint64_t count) noexcept
{
    const __m128i high = _mm_cvtsi64_si128(static_cast<long long>(prefix));
    for (std::uint64_t k = 0; k < count; ++k, low += 3) {
        const __m128i digits = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kLowDigits[low].data()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(high, _mm_slli_si128(digits, H)));
        out += H + 6;
    }
    return out;
}
#endif

std::uint64_t MultiplesUpTo(std::uint64_t n) noexcept
{
    return n / 3;
}

// Writes the multiples first, first + 3, ..., last (all multiples of three,
// first >= 3) piece by piece into buffers that the caller hands over.
class MultiplesWriter {
public:
    MultiplesWriter(std::uint64_t first, std::uint64_t last) noexcept : next_(first), last_(last) {}

    bool Done() const noexcept { return next_ > last_; }
    std::uint64_t Next() const noexcept { return next_; }

    // Writes as many whole entries as fit into [out, limit) without touching
    // limit or anything beyond it; returns the end of what was written.
    char* Write(char* out, const char* const limit) noexcept
    {
        while (next_ <= last_) {
            const std::uint64_t n = next_;
            const auto room = static_cast<std::uint64_t>(limit - out);
            if (n < 10000) {
                // The table entry without its leading zeros.
                const std::size_t length = n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4;
                if (room < length + 2)
                    break;
                std::memcpy(out, kLowDigits[n].data() + 4 - length, length + 2);
                out += length + 2;
                next_ += 3;
                continue;
            }

            const std::uint64_t high = n / 10000;
            std::uint64_t low = n % 10000;
            const std::uint64_t blockLast = std::min(last_, high * 10000 + 9999);
            const std::uint64_t entries = (blockLast - n) / 3 + 1;

            char highDigits[8] = {};
            const auto highLength =
                static_cast<std::size_t>(std::to_chars(highDigits, highDigits + 8, high).ptr - highDigits);
            const std::size_t entryLength = highLength + 6;

            const std::uint64_t spill = SpillOf(highLength, entryLength);
            if (room < entryLength + spill) {
                // No room for the fast form: one exact entry, if it fits.
                if (room < entryLength)
                    break;
                std::memcpy(out, highDigits, highLength);
                std::memcpy(out + highLength, kLowDigits[low].data(), 6);
                out += entryLength;
                next_ += 3;
                continue;
            }

            const std::uint64_t fit = (room - spill) / entryLength;
            const std::uint64_t count = std::min(entries, fit);
            out = WriteEntries(out, highDigits, highLength, low, count);
            next_ += 3 * count;
        }
        return out;
    }

private:
    static char* WriteEntries(char* out, const char (&highDigits)[8], std::size_t highLength, std::uint64_t low,
                              std::uint64_t count) noexcept
    {
#if defined(__SSE2__)
        std::uint64_t prefix = 0;
        std::memcpy(&prefix, highDigits, 8);
        switch (highLength) {
        case 1:
            return WriteRun<1>(out, prefix, low, count);
        case 2:
            return WriteRun<2>(out, prefix, low, count);
        case 3:
            return WriteRun<3>(out, prefix, low, count);
        case 4:
            return WriteRun<4>(out, prefix, low, count);
        case 5:
            return WriteRun<5>(out, prefix, low, count);
        case 6:
            return WriteRun<6>(out, prefix, low, count);
        case 7:
            return WriteRun<7>(out, prefix, low, count);
        case 8:
            return WriteRun<8>(out, prefix, low, count);
        default:
            break;
        }
#endif
        const std::size_t entryLength = highLength + 6;
        for (std::uint64_t k = 0; k < count; ++k, low += 3) {
            std::memcpy(out, highDigits, 8);
            std::memcpy(out + highLength, kLowDigits[low].data(), 8);
            out += entryLength;
        }
        return out;
    }

    std::uint64_t next_;
    std::uint64_t last_;
};

struct MultiplesRange {
    std::uint64_t first = 0; // the smallest positive multiple of three >= the range's start
    std::uint64_t last = 0;  // the largest multiple of three <= the range's end
    bool empty = true;
};

MultiplesRange PositiveMultiples(std::int64_t first, std::int64_t last) noexcept
{
    MultiplesRange range;
    if (last < 3)
        return range;
    const auto from = static_cast<std::uint64_t>(std::max<std::int64_t>(first, 1));
    const auto to = static_cast<std::uint64_t>(last);
    range.first = (from + 2) / 3 * 3;
    range.last = to / 3 * 3;
    range.empty = range.first > range.last;
    return range;
}

} // namespace

std::uint64_t MultiplesOfThreeTextLength(std::int64_t first, std::int64_t last) noexcept
{
    const MultiplesRange range = PositiveMultiples(first, last);
    if (range.empty)
        return 0;
    std::uint64_t length = 0;
    std::uint64_t low = 1; // smallest number with `digits` digits
    for (int digits = 1; low <= range.last; ++digits, low *= 10) {
        const std::uint64_t from = std::max(range.first, low);
        const std::uint64_t to = std::min(range.last, low * 10 - 1);
        if (from <= to)
            length += (MultiplesUpTo(to) - MultiplesUpTo(from - 1)) * static_cast<std::uint64_t>(digits + 2);
    }
    return length;
}

std::string MultiplesOfThreeText(std::int64_t first, std::int64_t last)
{
    const MultiplesRange range = PositiveMultiples(first, last);
    if (range.empty)
        return {};
    const auto total = static_cast<std::size_t>(MultiplesOfThreeTextLength(first, last));

    std::string text;
    text.reserve(total);
    runtime::AdviseHugePages(text.data(), total);
    runtime::PrefaultPages(text.data(), total);

    // Grow the string a cache-sized piece at a time and fill each piece at
    // once: the zeroing that resize does then hits the cache, not memory.
    MultiplesWriter writer(range.first, range.last);
    std::size_t written = 0;
    while (!writer.Done()) {
        const std::size_t size = std::min(total, written + runtime::kGeneratedTextStep);
        text.resize(size);
        written = static_cast<std::size_t>(writer.Write(text.data() + written, text.data() + size) - text.data());
    }
    return text;
}

namespace {

// "n; " into out (at least 22 bytes); returns its length.
std::size_t FormatEntry(std::uint64_t n, char* out) noexcept
{
    char* end = std::to_chars(out, out + 20, n).ptr;
    end[0] = ';';
    end[1] = ' ';
    return static_cast<std::size_t>(end + 2 - out);
}

} // namespace

MultiplesOfThreeGenerator::MultiplesOfThreeGenerator(std::int64_t first, std::int64_t last) noexcept
{
    const MultiplesRange range = PositiveMultiples(first, last);
    if (range.empty)
        return;
    first_ = range.first;
    last_ = range.last;
    size_ = MultiplesOfThreeTextLength(first, last);
}

void MultiplesOfThreeGenerator::Write(std::uint64_t from, std::size_t length, char* out) const noexcept
{
    MULTIPLES_ASSERT(from <= size_ && length <= size_ - from);
    if (length == 0)
        return;
    // The entry holding `from`: entries of one digit count are all the same
    // length, so its number and the offset within it follow by division.
    std::uint64_t n = 0;
    std::uint64_t within = 0;
    std::uint64_t before = 0; // bytes of the entries with fewer digits
    std::uint64_t low = 1;
    for (std::uint64_t digits = 1;; ++digits, low *= 10) {
        if (digits > 19)
            return; // `from` beyond the text: nothing to write
        const std::uint64_t groupFirst = std::max(first_, (low + 2) / 3 * 3);
        const std::uint64_t groupLast = std::min(last_, (low * 10 - 1) / 3 * 3);
        if (groupFirst > groupLast)
            continue;
        const std::uint64_t bytes = ((groupLast - groupFirst) / 3 + 1) * (digits + 2);
        if (from < before + bytes) {
            const std::uint64_t offset = from - before;
            n = groupFirst + offset / (digits + 2) * 3;
            within = offset % (digits + 2);
            break;
        }
        before += bytes;
    }
    char entry[24];
    char* const end = out + length;
    if (within > 0) {
        const std::size_t entryLength = FormatEntry(n, entry);
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(entryLength - within, length));
        std::memcpy(out, entry + within, take);
        out += take;
        n += 3;
    }
    if (out == end)
        return;
    MultiplesWriter writer(n, last_);
    out = writer.Write(out, end);
    if (out < end) {
        // The last entry, cut where the range ends.
        FormatEntry(writer.Next(), entry);
        std::memcpy(out, entry, static_cast<std::size_t>(end - out));
    }
}

} // namespace search

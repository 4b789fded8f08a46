// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "search/Search.h"

#include "runtime/Conversion.h"
#include "runtime/Failures.h"
#include "runtime/Memory.h"
#include "runtime/MemoryHeadroom.h"
#include "search/MultiplesText.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::int32_t RangeStart = 0;
std::int32_t RangeEnd = 0;
std::int32_t RangeSpan = 0;
runtime::IntegerArray RangeValues;

namespace {

// Writes first, first + 1, ..., first + count - 1; the caller guarantees the
// last value fits in 32 bits. Long sequences are written with streaming
// stores, which bypass the cache: nothing reads them back soon.
void FillConsecutive(std::int32_t* data, std::size_t count, std::int32_t first) noexcept
{
    std::size_t i = 0;
#if defined(__SSE2__)
    constexpr std::size_t kStreamFrom = std::size_t{1} << 18;
    if (count >= kStreamFrom) {
        for (; i < count && reinterpret_cast<std::uintptr_t>(data + i) % 16 != 0; ++i)
            data[i] = static_cast<std::int32_t>(first + static_cast<std::int64_t>(i));
        // Lane arithmetic wraps modulo 2^32; every value stored is in range.
        __m128i v = _mm_add_epi32(_mm_set1_epi32(static_cast<std::int32_t>(first + static_cast<std::int64_t>(i))),
                                  _mm_setr_epi32(0, 1, 2, 3));
        const __m128i step = _mm_set1_epi32(4);
        for (; i + 4 <= count; i += 4) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(data + i), v);
            v = _mm_add_epi32(v, step);
        }
        _mm_sfence();
    }
#endif
    for (; i < count; ++i)
        data[i] = static_cast<std::int32_t>(first + static_cast<std::int64_t>(i));
}

// Fills the sequence part by part, each part from the thread that faulted
// it in.
class SequenceFill final : public runtime::PartWriter {
public:
    SequenceFill(std::int32_t* data, std::int32_t first) noexcept : data_(data), first_(first) {}
    void Write(std::size_t from, std::size_t to) const noexcept override
    {
        const std::size_t index = from / sizeof(std::int32_t);
        FillConsecutive(data_ + index, (to - from) / sizeof(std::int32_t),
                        static_cast<std::int32_t>(first_ + static_cast<std::int64_t>(index)));
    }

private:
    std::int32_t* data_;
    std::int32_t first_;
};

// The fresh memory RangeValues takes to hold `length` elements: the pages
// beyond those it holds already.
std::uint64_t SequenceGrowth(std::int64_t length) noexcept
{
    const auto bytes = static_cast<std::uint64_t>(length) * sizeof(std::int32_t);
    return bytes > RangeValues.StorageBytes() ? bytes - RangeValues.StorageBytes() : 0;
}

} // namespace

namespace search {

void FillSequence(runtime::IntegerArray& values, std::int32_t first) noexcept
{
    const auto count = static_cast<std::size_t>(values.Length());
    runtime::PrefaultAndWrite(values.Data(), count * sizeof(std::int32_t), SequenceFill(values.Data(), first));
}

} // namespace search

namespace {

class FillAtOnce final : public search::SequenceFiller {
public:
    void Fill(runtime::IntegerArray& values, std::int32_t first) noexcept override
    {
        search::FillSequence(values, first);
    }
};

} // namespace

void FindMultiplesOfThree(const Field& lower, const Field& upper, Field& result,
                          const runtime::MemoryHeadroomSource& headroom)
{
    FillAtOnce filler;
    FindMultiplesOfThree(lower, upper, result, headroom, filler);
}

void FindMultiplesOfThree(const Field& lower, const Field& upper, Field& result,
                          const runtime::MemoryHeadroomSource& headroom, search::SequenceFiller& filler)
{
    result.SetText(std::string());
    try {
        RangeStart = runtime::IntegerFromField(lower);
        RangeEnd = runtime::IntegerFromField(upper);

        // b - a and b - a + 1 are computed in 64 bits: in 32 bits they wrap
        // for bounds far apart and the sequence would not describe the range
        // typed. A true length that is negative or too long for the sequence
        // fails in SetLength with ERangeError. RangeSpan keeps the span,
        // saturated to 32 bits in the cases that fail.
        const std::int64_t span = std::int64_t{RangeEnd} - RangeStart;
        RangeSpan = static_cast<std::int32_t>(std::clamp<std::int64_t>(span, std::numeric_limits<std::int32_t>::min(),
                                                                       std::numeric_limits<std::int32_t>::max()));
        // The answer is handed to the result field as a generator; a field
        // that cannot keep one makes its bytes. What the sequence and the
        // field need is known now: when the process cannot get it, fail as
        // an allocation would, before anything is touched.
        auto answer = std::make_shared<const search::MultiplesOfThreeGenerator>(RangeStart, RangeEnd);
        if (span >= 0 && span + 1 < runtime::IntegerArray::kLengthLimit)
            runtime::RequireMemory(SequenceGrowth(span + 1) + result.MemoryToHold(*answer), headroom);
        RangeValues.SetLength(span + 1);
        if (span < 0)
            return;

        filler.Fill(RangeValues, RangeStart);

        // The sequence holds exactly RangeStart..RangeEnd, so its positive
        // multiples of three are those of that range: the generator's text.
        // Appending to the field number by number would copy the whole text
        // each time.
        if (answer->Size() > 0)
            result.SetGeneratedText(std::move(answer));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

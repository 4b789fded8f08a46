// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// A text that is not stored but produced on demand: any range of its bytes
// can be written out at any time, from any thread, as often as asked. Fields
// that can hold such a text keep the generator instead of its bytes.

#include <cstddef>
#include <cstdint>
#include <string>

namespace runtime {

class GeneratedText {
public:
    virtual ~GeneratedText() = default;

    // The length of the text in bytes.
    virtual std::uint64_t Size() const noexcept = 0;

    // Writes bytes [from, from + length) of the text to `out`; the range lies
    // within Size(). Must not change the generator: copies of a text share it
    // across threads.
    virtual void Write(std::uint64_t from, std::size_t length, char* out) const noexcept = 0;

    // Whether every byte is ASCII (below 0x80).
    virtual bool Ascii() const noexcept = 0;
};

// The piece a generated text is copied or written out in: 256 KiB, small
// enough to stay in the cache between being made and being read, large
// enough that the per-piece work is noise. A string grown this much at a
// time has its zeroing hit the cache, not memory.
inline constexpr std::size_t kGeneratedTextStep = std::size_t{256} << 10;

// The whole text as one string, for interfaces that need contiguous bytes.
// std::bad_alloc escapes when the string cannot be had.
std::string MaterializeText(const GeneratedText& text);

} // namespace runtime

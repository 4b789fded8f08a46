// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// A growable array of signed 32-bit integers, indexed from 0.
//
// Its storage comes straight from the kernel as an anonymous mapping, so that
// long arrays sit on transparent huge pages and can grow or shrink without
// copying their elements. Resizing keeps the elements that stay; new elements
// hold unspecified values until written.

#include "runtime/Assert.h"

#include <cstddef>
#include <cstdint>

namespace runtime {

class IntegerArray {
public:
    // Storage is 4 bytes an element and its size in bytes must fit in a
    // signed 32-bit integer, so lengths from this value on are refused.
    static constexpr std::int64_t kLengthLimit = std::int64_t{1} << 29; // 536870912

    IntegerArray() = default;
    ~IntegerArray();
    IntegerArray(const IntegerArray&) = delete;
    IntegerArray& operator=(const IntegerArray&) = delete;

    // Resizes to n elements. n below 0 or from kLengthLimit on throws
    // ERangeError; storage that cannot be obtained throws EOutOfMemory. Either
    // failure leaves the array as it was. n equal to 0 releases the storage
    // on the calling thread; a shrink hands a long tail back to the kernel
    // on a thread of its own, so that the caller does not wait for it.
    void SetLength(std::int64_t n);

    std::int64_t Length() const noexcept { return static_cast<std::int64_t>(length_); }
    bool Empty() const noexcept { return length_ == 0; }

    std::int32_t* Data() noexcept { return data_; }
    const std::int32_t* Data() const noexcept { return data_; }
    // `i` below Length().
    std::int32_t& operator[](std::size_t i) noexcept
    {
        MULTIPLES_ASSERT(i < length_);
        return data_[i];
    }
    const std::int32_t& operator[](std::size_t i) const noexcept
    {
        MULTIPLES_ASSERT(i < length_);
        return data_[i];
    }
    const std::int32_t* begin() const noexcept { return data_; }
    const std::int32_t* end() const noexcept { return data_ + length_; }

    // Bytes of address space the array holds now (whole pages).
    std::size_t StorageBytes() const noexcept { return mapped_; }

private:
    std::int32_t* data_ = nullptr;
    std::size_t length_ = 0;
    std::size_t mapped_ = 0;
};

} // namespace runtime

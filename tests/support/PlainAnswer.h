// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The plain answer the program's output is compared with, made apart from
// the program's writer.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace test_support {

// The answer for first..last and a newline, made number by number as the
// plain form of the search writes it, compared with what the program writes
// as it comes.
class PlainComparison {
public:
    PlainComparison(std::int64_t first, std::int64_t last) : next_(first), last_(last) {}

    void Take(std::string_view bytes)
    {
        while (!bytes.empty() && mismatch_ < 0) {
            if (at_ == plain_.size() && !Refill()) {
                mismatch_ = static_cast<std::int64_t>(compared_); // more than the answer
                return;
            }
            const std::size_t n = std::min(bytes.size(), plain_.size() - at_);
            if (std::memcmp(bytes.data(), plain_.data() + at_, n) != 0) {
                std::size_t k = 0;
                while (bytes[k] == plain_[at_ + k])
                    ++k;
                mismatch_ = static_cast<std::int64_t>(compared_ + k);
                return;
            }
            at_ += n;
            compared_ += n;
            bytes.remove_prefix(n);
        }
    }
    // The offset of the first byte that differs, or -1 when all agreed and
    // the whole answer came.
    std::int64_t Mismatch()
    {
        if (mismatch_ < 0 && (at_ < plain_.size() || Refill()))
            mismatch_ = static_cast<std::int64_t>(compared_); // the output ended early
        return mismatch_;
    }
    std::uint64_t Compared() const { return compared_; }
    // Whether every byte taken so far agreed (a prefix of the answer).
    bool AgreesSoFar() const { return mismatch_ < 0; }

private:
    bool Refill()
    {
        plain_.clear();
        at_ = 0;
        char digits[24];
        // From the first positive multiple of three on, every third number.
        if (next_ < 3)
            next_ = 3;
        next_ = (next_ + 2) / 3 * 3;
        for (; next_ <= last_ && plain_.size() < (1u << 20); next_ += 3) {
            plain_.append(digits, std::to_chars(digits, digits + 24, next_).ptr);
            plain_ += "; ";
        }
        if (next_ > last_ && !newline_) {
            plain_ += '\n';
            newline_ = true;
        }
        return !plain_.empty();
    }

    std::int64_t next_;
    std::int64_t last_;
    bool newline_ = false;
    std::string plain_;
    std::size_t at_ = 0;
    std::uint64_t compared_ = 0;
    std::int64_t mismatch_ = -1;
};

} // namespace test_support

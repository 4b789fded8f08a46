// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "runtime/Latin1.h"

#include "runtime/MemoryHeadroom.h"

#include <cstdint>

namespace runtime {

// Converts Latin-1 to UTF-8 in one pass over a string reserved for the worst case, two bytes a
// character, so that no append reallocates.
std::string Utf8OfLatin1(const std::string& latin1)
{
    RequireMemory(std::uint64_t{2} * latin1.size());
    std::string utf8;
    utf8.reserve(2 * latin1.size());
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8.push_back(c);
        } else {
            // The top two bits go into the lead byte, the low six into the continuation byte: 0xE9
            // becomes 0xC3 0xA9.
            utf8.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return utf8;
}

} // namespace runtime

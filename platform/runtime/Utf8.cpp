// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "Utf8.h"

std::size_t DecodeUtf8(const unsigned char* bytes, std::size_t count, char32_t& code) noexcept
{
    const unsigned char lead = bytes[0];
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    std::size_t length = 0;
    // The range the second byte must lie in, narrower than a continuation
    // byte's after the leads that would give overlong forms, surrogates or
    // values beyond U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    }
    code = 0xFFFD;
    if (length == 0 || count < length || bytes[1] < low || bytes[1] > high)
        return 1;
    for (std::size_t k = 2; k < length; ++k)
        if ((bytes[k] & 0xC0U) != 0x80U)
            return 1;
    char32_t value = lead & (0xFFU >> (length + 1));
    for (std::size_t k = 1; k < length; ++k)
        value = (value << 6) | (bytes[k] & 0x3FU);
    code = value;
    return length;
}

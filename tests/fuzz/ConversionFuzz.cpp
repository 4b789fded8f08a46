// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// Fuzz target for reading integers from text: the real reading must agree
// with the plain reference, quote a rejected text exactly in its message,
// and write back what it accepted.

#include "runtime/Conversion.h"
#include "runtime/Failures.h"
#include "support/Reference.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::optional<std::int32_t> real;
    try {
        real = runtime::IntegerFromText(text);
    } catch (const EConvertError& failure) {
        if (failure.Message() != "'" + text + "' is not a valid integer value")
            std::abort();
    }
    if (real != test_support::reference::IntegerFromText(text))
        std::abort();
    if (real && runtime::IntegerFromText(std::to_string(*real)) != *real)
        std::abort();
    return 0;
}

// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "runtime/Failures.h"

namespace runtime {

std::string FailureDisplayText(std::string_view message)
{
    // Reserved at once: appending the full stop to a text of exact capacity
    // would copy a long message a second time.
    std::string text;
    text.reserve(message.size() + 1);
    text.append(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

} // namespace runtime

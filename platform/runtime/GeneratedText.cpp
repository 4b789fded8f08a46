// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "runtime/GeneratedText.h"

#include "runtime/Memory.h"

#include <algorithm>

namespace runtime {

std::string MaterializeText(const GeneratedText& text)
{
    const auto total = static_cast<std::size_t>(text.Size());
    std::string out;
    if (total == 0)
        return out;
    out.reserve(total);
    AdviseHugePages(out.data(), total);
    PrefaultPages(out.data(), total);
    // Grown and written one step at a time (kGeneratedTextStep).
    for (std::size_t written = 0; written < total;) {
        const std::size_t step = std::min(kGeneratedTextStep, total - written);
        out.resize(written + step);
        text.Write(written, step, out.data() + written);
        written += step;
    }
    return out;
}

} // namespace runtime

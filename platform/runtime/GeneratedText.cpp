// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "runtime/GeneratedText.h"

#include "runtime/Memory.h"

#include <algorithm>

namespace {

// The string grows a cache-sized piece at a time and each piece is written
// at once: the zeroing that resize does hits the cache, not memory.
constexpr std::size_t kStep = std::size_t{256} * 1024;

} // namespace

std::string MaterializeText(const GeneratedText& text)
{
    const auto total = static_cast<std::size_t>(text.Size());
    std::string out;
    if (total == 0)
        return out;
    out.reserve(total);
    AdviseHugePages(out.data(), total);
    PrefaultPages(out.data(), total);
    for (std::size_t written = 0; written < total;) {
        const std::size_t step = std::min(kStep, total - written);
        out.resize(written + step);
        text.Write(written, step, out.data() + written);
        written += step;
    }
    return out;
}

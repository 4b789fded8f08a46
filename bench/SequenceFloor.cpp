// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// multiples-floor [--text] [B]: the parts of the search 1..B (default
// 536870911) that no way of writing the answer can avoid, each alone:
//
//  - by default, obtaining the sequence of B numbers (2 GiB for the whole
//    range) as a fresh mapping with the search's advice, and setting every
//    element with the search's threads, through the search's own code;
//  - with --text, making the answer's text (1.93 GB for the whole range) on
//    every core the process may use, in 1 MiB pieces into a buffer of each
//    thread's own, through the search's generator, and writing none of it.
//
// Writes nothing; `bench/compare-seq.sh` times both as processes of their
// own next to multiples-cli: their sum is the floor of the CLI's time.

#include "runtime/Cpus.h"
#include "search/MultiplesText.h"
#include "search/Search.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

int MakeText(long long upper)
{
    const search::MultiplesOfThreeGenerator text(1, upper);
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    const std::uint64_t pieces = (text.Size() + kPiece - 1) / kPiece;
    std::atomic<std::uint64_t> next{0};
    std::atomic<unsigned> check{0};
    const auto make = [&] {
        const auto buffer = std::make_unique_for_overwrite<char[]>(kPiece);
        unsigned seen = 0;
        for (std::uint64_t k = 0; (k = next.fetch_add(1, std::memory_order_relaxed)) < pieces;) {
            const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, text.Size() - k * kPiece));
            text.Write(k * kPiece, length, buffer.get());
            seen += static_cast<unsigned char>(buffer[length - 1]);
        }
        check.fetch_add(seen, std::memory_order_relaxed);
    };
    const unsigned threads =
        static_cast<unsigned>(std::min<std::uint64_t>(runtime::UsableCpus(), std::max<std::uint64_t>(pieces, 1)));
    std::vector<std::thread> workers;
    for (unsigned i = 1; i < threads; ++i)
        workers.emplace_back(make);
    make();
    for (std::thread& worker : workers)
        worker.join();
    // Every piece ends in a digit, ';' or ' ': the sum has an observer.
    return check.load() == 0 && pieces > 0 ? 1 : 0;
}

} // namespace

int main(int argc, char* argv[])
{
    const bool text = argc >= 2 && std::string_view(argv[1]) == "--text";
    const int first = text ? 2 : 1;
    long long upper = 536870911;
    if (argc == first + 1)
        upper = std::strtoll(argv[first], nullptr, 10);
    if (argc > first + 1 || upper < 1 || upper >= runtime::IntegerArray::kLengthLimit) {
        std::fputs("usage: multiples-floor [--text] [B], 1 <= B <= 536870911\n", stderr);
        return 2;
    }
    try {
        if (text)
            return MakeText(upper);
        runtime::IntegerArray values;
        values.SetLength(upper);
        search::FillSequence(values, 1);
        // Read one element back, so that the writing has an observer.
        return values[static_cast<std::size_t>(upper - 1)] == upper ? 0 : 1;
    } catch (...) {
        std::fputs("multiples-floor: out of memory\n", stderr);
        return 1;
    }
}

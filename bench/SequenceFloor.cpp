// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// multiples-floor [B]: the part of the search 1..B (default 536870911) that
// no way of writing the answer can avoid: obtaining the sequence of B
// numbers (2 GiB for the whole range) as a fresh mapping with the search's
// advice, and setting every element, with the search's threads, through the
// search's own code. Writes nothing; `bench/compare-seq.sh` times it as a
// process next to multiples-cli.

#include "Search.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char* argv[])
{
    long long upper = 536870911;
    if (argc == 2)
        upper = std::strtoll(argv[1], nullptr, 10);
    if (argc > 2 || upper < 1 || upper >= IntegerArray::kLengthLimit) {
        std::fputs("usage: multiples-floor [B], 1 <= B <= 536870911\n", stderr);
        return 2;
    }
    try {
        IntegerArray values;
        values.SetLength(upper);
        FillSequence(values, 1);
        // Read one element back, so that the writing has an observer.
        return values[static_cast<std::size_t>(upper - 1)] == upper ? 0 : 1;
    } catch (...) {
        std::fputs("multiples-floor: the sequence cannot be obtained\n", stderr);
        return 1;
    }
}

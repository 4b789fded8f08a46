// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The search through the window: the click on Button1 until the answer has
// painted, the peak memory of one search, and a rejected whole answer
// pasted into a bound until the error box has painted.

#pragma once

#include "EditBenchOptions.h"

#include <cstdint>

namespace editbench {

// The children's parts, in a child process of their own.
int ChildClick(std::int64_t upper, int reps, bool cold, double coldSleep);
int ChildPeak(std::int64_t upper);
int ChildRejected(std::int64_t upper);

// The parent's parts: each runs its child and prints its table.
void RunClick(const Options& options);
void RunPeak(const Options& options);
void RunRejected(const Options& options);

} // namespace editbench

// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// Per-action latency in the result field (and a plain QLineEdit beside it)
// at texts of the answer's kind and of long tokens.

#pragma once

#include "EditBenchOptions.h"

#include <cstdint>
#include <string>

namespace editbench {

// A child's part: `kind` is "TEdit:TEXT" or "QLineEdit".
int ChildActions(const std::string& kind, std::uint64_t size, int reps);

// The parent's part: runs a child for each size and kind, prints the tables.
void RunActions(const Options& options);

} // namespace editbench

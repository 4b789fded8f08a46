// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The process's open-file limit, as the Wayland selection owner needs it:
// every reader of the clipboard hands the program a descriptor, and the
// connection to the compositor fails for good when one it sends cannot be
// received. POSIX calls and /proc only; no window library.

#include <cstddef>

namespace runtime::openfiles {

// Raises the soft limit on open files to the hard one (once, at start): the
// readers' pipes are limited by count, not by the default soft limit of
// 1024. Leaves it as it is where that fails.
void RaiseSoftLimit() noexcept;

// How many more descriptors the process may open now: the soft limit less
// those open (counted in /proc/self/fd, in time in their number). When they
// cannot be counted, as many as the limit allows less kUncounted.
std::size_t Free() noexcept;

// Taken as open when /proc/self/fd cannot be read.
constexpr std::size_t kUncounted = 256;

} // namespace runtime::openfiles

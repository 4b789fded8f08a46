// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// For a test that makes allocations fail: a test executable built with
// support/FailingNew.cpp has the program's operator new and delete
// replaced, and each allocation asks test_support::NewFails(size) first and,
// when it says so, fails (std::bad_alloc, or null for the nothrow form). The
// test defines NewFails.

#include <cstddef>

namespace test_support {

// Whether the allocation of `size` bytes asked for now fails. Called for
// every allocation, on any thread: it must not allocate.
bool NewFails(std::size_t size) noexcept;

} // namespace test_support

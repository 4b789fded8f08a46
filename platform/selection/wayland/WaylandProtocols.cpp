// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The primary-selection protocol's interface tables, as wayland-scanner
// writes them (C), compiled here as C++: the header first, so that the tables
// keep the C names and linkage it declares.

#include "primary-selection-unstable-v1-client-protocol.h"

#include "primary-selection-unstable-v1-protocol.c" // NOLINT(bugprone-suspicious-include): the point of this file

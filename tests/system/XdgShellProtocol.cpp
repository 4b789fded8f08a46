// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The xdg-shell protocol's generated code for the tests' Wayland client,
// compiled as C++ after its header, which gives its interfaces C linkage.

#include "xdg-shell-client-protocol.h"

#include "xdg-shell-protocol.c" // NOLINT(bugprone-suspicious-include): the point of this file

// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once

namespace lineedit {

// The edit as assistive technology sees it.

// Has Qt's accessibility ask this file for the interface of every TEdit.
// Once per program; later calls do nothing.
void InstallEditAccessible();

} // namespace lineedit

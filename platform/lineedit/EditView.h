// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The laid-out text in an edit's view: the characters from the first one in
// view up to as many as can fill the field, as one QTextLayout line, with the
// byte offset of every UTF-16 unit in it.

#include "lineedit/Edit.h"

#include <QTextLayout>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

struct TEdit::View {
    std::size_t From = 0;
    std::size_t To = 0;
    std::vector<std::size_t> ByteOfUnit;
    QTextLayout Layout;
    // Where the input method's composition sits in the layout, in units, or
    // -1 when there is none in view.
    int PreeditAt = -1;
    // The view's range in UTF-16 units, once asked for.
    mutable std::optional<std::pair<std::size_t, std::size_t>> Units;

    int UnitOf(std::size_t at) const
    {
        const auto it = std::lower_bound(ByteOfUnit.begin(), ByteOfUnit.end(), at);
        return static_cast<int>(it - ByteOfUnit.begin());
    }
    qreal X(int unit) const { return Layout.lineAt(0).cursorToX(unit); }
    qreal Width() const { return Layout.lineAt(0).naturalTextWidth(); }
};


// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The edit's text as Qt's text interfaces take it: QStrings of UTF-16 code
// units, made of short ranges only, and positions counted in those units.

#include "text/EditText.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string_view>
#include <vector>

namespace lineedit {

// Texts handed to the input method, to accessibility events and to the
// context of a short query are cut to about this many bytes around the caret
// or the change.
inline constexpr std::size_t kContextBytes = 1024;

// Bytes [from, to) of `text` (boundaries) as a QString, each character as the
// edit shows it; `byteOfUnit`, when given, receives the byte offset of every
// UTF-16 unit and one past the end.
QString ToQString(const text::EditText& text, std::size_t from, std::size_t to,
                  std::vector<std::size_t>* byteOfUnit = nullptr);

// The bytes of `bytes` (UTF-8 from Qt: toUtf8(), mime data) as the text's
// calls take them; valid while `bytes` lives unchanged.
inline std::string_view ViewOf(const QByteArray& bytes) noexcept
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// A text position as Qt's text interfaces count it: UTF-16 units, in an int
// (saturated).
int Units(const text::EditText& text, std::size_t at);

} // namespace lineedit

// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "EditQString.h"

#include <algorithm>
#include <limits>

namespace {

void AppendCodePoint(QString& out, char32_t code)
{
    if (code >= 0x10000) {
        out.append(QChar::highSurrogate(code));
        out.append(QChar::lowSurrogate(code));
    } else {
        out.append(QChar(static_cast<char16_t>(code)));
    }
}

} // namespace

QString ToQString(const EditText& text, std::size_t from, std::size_t to, std::vector<std::size_t>* byteOfUnit)
{
    QString out;
    out.reserve(static_cast<qsizetype>(std::min<std::size_t>(to - from, 1U << 20)));
    for (std::size_t at = from; at < to;) {
        const std::size_t length = text.CharLengthAt(at);
        const char32_t code = text.CodePointAt(at);
        if (byteOfUnit != nullptr) {
            byteOfUnit->push_back(at);
            if (code >= 0x10000)
                byteOfUnit->push_back(at);
        }
        AppendCodePoint(out, code);
        at += length;
    }
    if (byteOfUnit != nullptr)
        byteOfUnit->push_back(to);
    return out;
}

int Units(const EditText& text, std::size_t at)
{
    return static_cast<int>(std::min<std::size_t>(text.Utf16Offset(at), std::numeric_limits<int>::max()));
}

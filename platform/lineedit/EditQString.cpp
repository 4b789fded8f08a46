// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "lineedit/EditQString.h"

#include "runtime/Utf8.h"

#include <algorithm>
#include <limits>
#include <string>

namespace {

// Converts ranges of the edit's bytes to QStrings and byte positions to UTF-16 counts. ToQString
// copies the range once, decodes it character by character and lets AppendCodePoint write one unit
// or a surrogate pair. Units leaves the counting to the text and only fits the result into an int.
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

namespace lineedit {

QString ToQString(const text::EditText& text, std::size_t from, std::size_t to, std::vector<std::size_t>* byteOfUnit)
{
    QString out;
    // An empty range still records its end, so the map has one entry more than the string has
    // units.
    if (to <= from) {
        if (byteOfUnit != nullptr)
            byteOfUnit->push_back(to);
        return out;
    }
    // The bytes once, then decoded in place: `to` is a boundary, so no
    // character needs a byte beyond it.
    const std::string bytes = text.Bytes(from, to - from);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    out.reserve(static_cast<qsizetype>(n));
    for (std::size_t p = 0; p < n;) {
        char32_t code = 0;
        const std::size_t length = runtime::utf8::DecodeSequence(b + p, std::min<std::size_t>(n - p, 4), code);
        if (byteOfUnit != nullptr) {
            // A character written as two units records its start twice: U+1F600 at byte 5 gives 5,
            // 5, and the next entry is 9.
            byteOfUnit->push_back(from + p);
            if (code >= 0x10000)
                byteOfUnit->push_back(from + p);
        }
        AppendCodePoint(out, code);
        p += length;
    }
    if (byteOfUnit != nullptr)
        byteOfUnit->push_back(to);
    return out;
}

int Units(const text::EditText& text, std::size_t at)
{
    return static_cast<int>(std::min<std::size_t>(text.Utf16Offset(at), std::numeric_limits<int>::max()));
}

} // namespace lineedit

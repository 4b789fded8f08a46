// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "runtime/FailureExcerpt.h"

#include "runtime/Failures.h"
#include "runtime/Utf8.h"
#include "runtime/Utf8Blocks.h"

namespace runtime {

namespace {

// The code points shown as escapes besides the bidirectional controls: the
// C0 controls below the space, DEL, and the C1 controls U+0080 to U+009F.
constexpr char32_t kFirstPrintable = 0x20;
constexpr char32_t kDelete = 0x7F;
constexpr char32_t kFirstC1 = 0x80;
constexpr char32_t kLastC1 = 0x9F;

// The boundary `count` characters after `at`, or the text's end; in `walked`
// the characters walked. ASCII is counted sixteen characters at a time.
std::size_t Walk(std::string_view text, std::size_t at, std::size_t count, std::size_t& walked) noexcept
{
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    walked = 0;
    while (at < text.size() && walked < count) {
        if (count - walked >= utf8::block::kSize && text.size() - at >= utf8::block::kSize &&
            utf8::block::Ascii(b + at)) {
            at += utf8::block::kSize;
            walked += utf8::block::kSize;
            continue;
        }
        at = utf8::NextBoundary(text, at);
        ++walked;
    }
    return at;
}

} // namespace

std::string FailureDisplayExcerpt(std::string_view message)
{
    // Walk at most kFailureExcerptLimit + 1 characters from the start: enough
    // to tell a long message from a short one, and the head's end is on the
    // way.
    std::size_t count = 0;
    const std::size_t headEnd = Walk(message, 0, kFailureExcerptKeep, count);
    std::size_t more = 0;
    Walk(message, headEnd, kFailureExcerptLimit + 1 - count, more);
    count += more;
    if (count <= kFailureExcerptLimit)
        return FailureDisplayText(message);

    std::size_t tailStart = message.size();
    for (std::size_t i = 0; i < kFailureExcerptKeep && tailStart > headEnd; ++i)
        tailStart = utf8::PreviousBoundary(message, tailStart);

    const std::string_view head = message.substr(0, headEnd);
    const std::string tail = FailureDisplayText(message.substr(tailStart));
    static constexpr std::string_view kMarker = " \xE2\x80\xA6 "; // " … ", U+2026 between blanks
    std::string excerpt;
    excerpt.reserve(head.size() + kMarker.size() + tail.size());
    excerpt.append(head).append(kMarker).append(tail);
    return excerpt;
}

std::string WithBidiControlsShown(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // U+202A..U+202E are E2 80 AA..AE; U+2066..U+2069 are E2 81 A6..A9.
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
        const bool control = i + 2 < text.size() && byte(0) == 0xE2 &&
                             ((byte(1) == 0x80 && byte(2) >= 0xAA && byte(2) <= 0xAE) ||
                              (byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9));
        if (!control) {
            out.push_back(text[i]);
            continue;
        }
        for (std::size_t k = 0; k < 3; ++k) {
            const unsigned char b = byte(k);
            out.push_back('\\');
            out.push_back(static_cast<char>('0' + (b >> 6)));
            out.push_back(static_cast<char>('0' + ((b >> 3) & 7)));
            out.push_back(static_cast<char>('0' + (b & 7)));
        }
        i += 2;
    }
    return out;
}

std::string WithControlsShown(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    const auto escape = [&out](unsigned char byte) {
        const char digits[] = {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                               static_cast<char>('0' + (byte & 7))};
        out.append(digits, sizeof digits);
    };
    while (!text.empty()) {
        char32_t code = 0;
        const std::size_t taken =
            utf8::DecodeSequence(reinterpret_cast<const unsigned char*>(text.data()), text.size(), code);
        const bool stray = taken == 1 && static_cast<unsigned char>(text[0]) >= 0x80;
        const bool bidi = (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
        // The C0 controls, DEL and the C1 controls.
        const bool control =
            stray || bidi || code < kFirstPrintable || code == kDelete || (code >= kFirstC1 && code <= kLastC1);
        if (control) {
            for (std::size_t i = 0; i < taken; ++i)
                escape(static_cast<unsigned char>(text[i]));
        } else {
            out.append(text.substr(0, taken));
        }
        text.remove_prefix(taken);
    }
    return out;
}

} // namespace runtime

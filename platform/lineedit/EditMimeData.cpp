// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "lineedit/EditMimeData.h"

#include "selection/MimeTypes.h"
#include "runtime/Boundary.h"
#include "runtime/Memory.h"
#include "runtime/MemoryHeadroom.h"

#include <QGuiApplication>

#include <cstring>

namespace lineedit {

namespace {

// The text's bytes when they lie in one stored piece, else null (a generated
// text's bytes exist only while they are produced).
const char* OneRun(const text::EditText& text)
{
    const std::string_view stored = text.StoredRange(0, text.Size());
    return stored.empty() ? nullptr : stored.data();
}

QByteArray CopyOf(const text::EditText& text)
{
    QByteArray bytes(static_cast<qsizetype>(text.Size()), Qt::Uninitialized);
    char* write = bytes.data();
    // A large copy is mostly the cost of fresh pages: have them on huge
    // pages, faulted in from several threads, before copying.
    if (text.Size() >= runtime::kHugePageSize) {
        runtime::AdviseHugePages(write, text.Size());
        runtime::PrefaultPages(write, text.Size());
    }
    text.ForEachRun(0, text.Size(), [&](std::string_view run) {
        std::memcpy(write, run.data(), run.size());
        write += run.size();
        return true;
    });
    return bytes;
}

} // namespace

EditMimeData::EditMimeData(const text::EditText& text)
    // Wayland's data source writes what it is given to the other program's
    // pipe and closes it before it returns; the text's buffers never change.
    : text_(text.Frozen()), lendBytes_(QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
{
}

QStringList EditMimeData::formats() const
{
    return {QString::fromLatin1(selection::kUtf8TextType), QString::fromLatin1(selection::kPlainTextType)};
}

bool EditMimeData::hasFormat(const QString& mimeType) const
{
    return formats().contains(mimeType);
}

QVariant EditMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (!hasFormat(mimeType))
        return {};
    const bool wantsString = type.id() == QMetaType::QString;
    if (!wantsString && lendBytes_) {
        if (text_.Empty())
            return QByteArray();
        if (const char* data = OneRun(text_))
            return QByteArray::fromRawData(data, static_cast<qsizetype>(text_.Size()));
    }
    // A copy the process cannot get the memory for is not made, rather than
    // the kernel killing the program when it is filled, and no exception
    // leaves this call: Qt calls it from its own event handling.
    QVariant answer;
    runtime::Guarded([&] {
        if (wantsString) {
            // Text as Qt's strings hold it (UTF-16), which a caller turns
            // back into UTF-8 again.
            runtime::RequireMemory(std::uint64_t{3} * text_.Size());
            answer = OneRun(text_) != nullptr ? QString::fromUtf8(OneRun(text_), static_cast<qsizetype>(text_.Size()))
                                              : QString::fromStdString(text_.Bytes());
            return;
        }
        runtime::RequireMemory(text_.Size());
        answer = CopyOf(text_);
    });
    return answer;
}

} // namespace lineedit

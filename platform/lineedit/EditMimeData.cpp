// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "EditMimeData.h"

#include "Failures.h"
#include "Memory.h"
#include "MemoryHeadroom.h"

#include <cstring>

QStringList EditMimeData::formats() const
{
    return {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")};
}

bool EditMimeData::hasFormat(const QString& mimeType) const
{
    return formats().contains(mimeType);
}

QVariant EditMimeData::retrieveData(const QString& mimeType, QMetaType) const
{
    if (!hasFormat(mimeType))
        return {};
    // Qt's clipboard wants the whole copy as one byte array. Where the
    // process cannot get the memory for it the copy is not offered, rather
    // than the kernel killing the program when the array is filled.
    try {
        RequireMemory(text_.Size());
    } catch (const EOutOfMemory&) {
        return {};
    }
    QByteArray bytes(static_cast<qsizetype>(text_.Size()), Qt::Uninitialized);
    char* write = bytes.data();
    // A large copy is mostly the cost of fresh pages: have them on huge
    // pages, faulted in from several threads, before copying.
    if (text_.Size() >= kHugePageSize) {
        AdviseHugePages(write, text_.Size());
        PrefaultPages(write, text_.Size());
    }
    text_.ForEachRun(0, text_.Size(), [&](std::string_view run) {
        std::memcpy(write, run.data(), run.size());
        write += run.size();
        return true;
    });
    return bytes;
}

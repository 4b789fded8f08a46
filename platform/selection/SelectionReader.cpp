// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "selection/SelectionReader.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace selection {

void DeliverOnGuiThread(SelectionReader::Done done, std::optional<std::string> text)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || done == nullptr)
        return;
    // Shared, so that the call holds no copy of a long text.
    auto shared = std::make_shared<std::optional<std::string>>(std::move(text));
    QMetaObject::invokeMethod(
        app, [done = std::move(done), shared] { done(std::move(*shared)); }, Qt::QueuedConnection);
}

} // namespace selection

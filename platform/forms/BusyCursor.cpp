// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "forms/BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

#if MULTIPLES_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#define MULTIPLES_FLUSH_XCB 1
#endif
#endif

namespace forms {

namespace {

// Sends what the program has asked of the window system so far. Qt sends its
// requests when the event loop next waits; a handler that keeps the loop from
// running would keep them back until it ends.
void FlushWindowSystem() noexcept
{
#if MULTIPLES_FLUSH_XCB
    // Other platforms may answer for X11 too, without a connection of their
    // own (the offscreen one does).
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (xcb_connection_t* connection = x11->connection())
            xcb_flush(connection);
    }
#endif
}

} // namespace

BusyCursor::BusyCursor() : shown_(qGuiApp != nullptr)
{
    if (!shown_)
        return; // no windows to show it over
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    FlushWindowSystem();
}

BusyCursor::~BusyCursor()
{
    if (!shown_)
        return;
    QGuiApplication::restoreOverrideCursor();
    FlushWindowSystem();
}

} // namespace forms

// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The one door through which the owner's descriptors come in.
//
// Every reader's pipe comes in as a descriptor with a `send` event, read
// from Qt's connection by whichever thread reads it: the owner's worker, or
// one of Qt's (its reader thread, the window's thread). The worker, prepared
// to read, holds back every other read; but from its own read to its next
// prepare no read of it is pending, and another thread that prepared then
// would read alone, as often as it loops while the worker waits for the
// processor: under load hundreds of descriptors came in that no one handled,
// and at the open-file limit the kernel drops those that do not fit, which
// the connection cannot survive.
//
// So the program defines wl_display_prepare_read_queue itself (through
// which libwayland's wl_display_prepare_read and wl_display_dispatch_queue
// prepare too), in front of libwayland's: a thread other than the worker
// prepares only while the worker is prepared, and waits while it is not.
// Then the connection is read once (28 descriptors at most) between two of
// the worker's rounds, and the worker handles all of it in the next. The
// wait is short and bounded: from the worker's read to its next prepare it
// waits for nothing of another thread's but a read already prepared, which
// a prepared thread never waits before. Without a worker (none started, or
// ended) every prepare goes through at once.

namespace selection::readgate {

// Called by the worker's thread: it is the worker from now on, and others
// wait until it has prepared.
void Begin() noexcept;
// The worker is prepared: others may prepare.
void Prepared() noexcept;
// The worker is about to read or cancel its read: others wait.
void Reading() noexcept;
// The worker ends: every prepare goes through.
void End() noexcept;

} // namespace selection::readgate

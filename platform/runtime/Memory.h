// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Page-level memory helpers for large buffers.

#include <cstddef>

// Asks the kernel to back the whole pages inside [data, data + size) with
// transparent huge pages, which makes first-touch faults of large fresh
// buffers much cheaper. Best effort: a no-op where unsupported or refused.
void AdviseHugePages(void* data, std::size_t size) noexcept;

// Has the kernel fault in the pages of [data, data + size) for writing now,
// from several threads at once for large buffers. Obtaining fresh pages is
// most of the cost of writing a large new buffer, and it scales with cores.
// Best effort: where unsupported, the pages fault in when first written.
void PrefaultPages(void* data, std::size_t size) noexcept;

// What fills a part of a buffer: bytes [from, to) of it, from the thread
// that faulted that part in.
class PartWriter {
public:
    virtual void Write(std::size_t from, std::size_t to) const noexcept = 0;

protected:
    ~PartWriter() = default;
};

// PrefaultPages on PrefaultThreads(size) threads, and each thread then
// writes its own part with `writer`, so
// that the writing is shared as the faulting is. Every thread is started
// before any of them faults pages in: starting a thread maps its stack,
// which would wait for the address-space lock that faulting holds. Parts
// start on huge-page boundaries (relative to the buffer's whole pages);
// together they cover [0, size) exactly once.
void PrefaultAndWrite(void* data, std::size_t size, const PartWriter& writer) noexcept;
// The same on at most `threads` threads (fewer where some cannot start).
void PrefaultAndWrite(void* data, std::size_t size, const PartWriter& writer, unsigned threads) noexcept;

// The threads worth starting to fault in and write `size` bytes: one for
// small buffers, then one for each few MiB, up to the CPUs the process may
// use (UsableCpus).
unsigned PrefaultThreads(std::size_t size) noexcept;

// Size from which buffers are worth putting on huge pages.
inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

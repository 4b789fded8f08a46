// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Page-level memory helpers for large buffers.

#include <atomic>
#include <cstddef>

namespace runtime {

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
// writes the parts it faulted in with `writer`, so that the writing is
// shared as the faulting is. The buffer is cut into pieces of a few MiB that
// the threads take one after another from a shared count, so that one that
// is slowed (by the kernel's page supply, or put aside) leaves the rest to
// the others instead of the whole fill waiting for its equal share. Every
// thread is started before any of them faults pages in: starting a thread
// maps its stack, which would wait for the address-space lock that faulting
// holds. Parts start on huge-page boundaries (relative to the buffer's whole
// pages); together they cover [0, size) exactly once.
void PrefaultAndWrite(void* data, std::size_t size, const PartWriter& writer) noexcept;
// The same on at most `threads` threads (fewer where some cannot start).
void PrefaultAndWrite(void* data, std::size_t size, const PartWriter& writer, unsigned threads) noexcept;

// The threads worth starting to fault in and write `size` bytes: one for
// small buffers, then one for each few MiB, up to the CPUs the process may
// use (UsableCpus).
unsigned PrefaultThreads(std::size_t size) noexcept;

// Size from which buffers are worth putting on huge pages.
inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

// Work that threads with nothing else to do take a piece at a time.
class PieceWork {
public:
    // Does one piece; false when none was left, or none can be done yet.
    virtual bool DoPiece() noexcept = 0;
    // Does one piece, waiting for one where none can be done yet; false
    // when none is left.
    virtual bool AwaitPiece() noexcept { return DoPiece(); }

protected:
    ~PieceWork() = default;
};

// Hands the pages of [data, data + size) back to the kernel piece by piece,
// from whichever threads call DoPiece (MADV_DONTNEED: the address-space lock
// is taken only for reading, so other threads may map meanwhile; one
// munmap of the whole takes it for writing). The range stays mapped and
// reads as zeros afterwards.
class PageRelease final : public PieceWork {
public:
    PageRelease(void* data, std::size_t size) noexcept;
    bool DoPiece() noexcept override;

private:
    char* first_ = nullptr;
    std::size_t pieces_ = 0;
    std::size_t size_ = 0;
    std::atomic<std::size_t> next_{0};
};

} // namespace runtime

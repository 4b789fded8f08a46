// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "runtime/IntegerArray.h"

#include "runtime/Failures.h"
#include "runtime/Memory.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <pthread.h>

#include <sys/mman.h>
#include <unistd.h>

namespace runtime {

namespace {

std::size_t PageSize() noexcept
{
    static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t RoundUp(std::size_t n, std::size_t unit) noexcept
{
    return (n + unit - 1) / unit * unit;
}

// Maps `bytes` (a multiple of the page size) of fresh zero pages. Long
// mappings start on a huge-page boundary and are advised onto huge pages.
// Returns nullptr when the kernel refuses.
void* MapStorage(std::size_t bytes) noexcept
{
    if (bytes < kHugePageSize) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : p;
    }
    // Over-map by one huge page, then trim both ends to the aligned part.
    const std::size_t span = bytes + kHugePageSize;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const auto aligned = RoundUp(start, kHugePageSize);
    if (aligned > start)
        munmap(raw, aligned - start);
    const std::size_t tail = start + span - (aligned + bytes);
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    void* p = reinterpret_cast<void*>(aligned);
    AdviseHugePages(p, bytes);
    return p;
}

// Tails from this size on are handed back to the kernel by a thread of
// their own: unmapping 2 GiB takes 7-10 ms that the caller (the window's
// thread, after a small search that follows the biggest) need not wait for.
constexpr std::size_t kReleaseAsideFrom = std::size_t{16} << 20;

struct Release {
    void* data;
    std::size_t bytes;
};

// Drops the pages in pieces first: one munmap of 2 GiB holds the
// address-space lock for writing all along, and the next search's threads
// (their stacks) and page faults would wait for it; MADV_DONTNEED takes it
// for reading. The unmapping of what is left then frees page tables only.
void* ReleaseInPieces(void* argument) noexcept
{
    Release release{};
    std::memcpy(&release, argument, sizeof release);
    PageRelease pages(release.data, release.bytes);
    while (pages.DoPiece()) {
    }
    munmap(release.data, release.bytes);
    return nullptr;
}

// Unmaps [data, data + bytes) on a thread of its own; on this one where no
// thread can be started. Nothing else maps that range meanwhile: it stays
// mapped, ours, until the unmapping.
void ReleaseAside(void* data, std::size_t bytes) noexcept
{
    if (bytes >= kReleaseAsideFrom) {
        // A thread of the C library's own, with a small stack, and nothing
        // from the heap: a free on the new thread would give it a malloc
        // arena of its own. What to release is written at the start of the
        // range itself, which is ours until then.
        const Release release{data, bytes};
        std::memcpy(data, &release, sizeof release);
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) == 0) {
            pthread_attr_setstacksize(&attributes, std::size_t{256} << 10);
            pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
            pthread_t thread{};
            const bool started = pthread_create(&thread, &attributes, &ReleaseInPieces, data) == 0;
            pthread_attr_destroy(&attributes);
            if (started)
                return;
        }
    }
    munmap(data, bytes);
}

} // namespace

IntegerArray::~IntegerArray()
{
    if (data_ != nullptr)
        munmap(data_, mapped_);
}

void IntegerArray::SetLength(std::int64_t n)
{
    if (n < 0 || n >= kLengthLimit)
        throw ERangeError();

    const auto length = static_cast<std::size_t>(n);
    if (length == 0) {
        if (data_ != nullptr)
            munmap(data_, mapped_);
        data_ = nullptr;
        length_ = 0;
        mapped_ = 0;
        return;
    }

    const std::size_t bytes = RoundUp(length * sizeof(std::int32_t), PageSize());
    if (bytes < mapped_) {
        // Shrink in place and hand the tail back to the kernel.
        ReleaseAside(reinterpret_cast<char*>(data_) + bytes, mapped_ - bytes);
        mapped_ = bytes;
    } else if (bytes > mapped_) {
        void* fresh = MapStorage(bytes);
        if (fresh == nullptr)
            throw EOutOfMemory();
        if (data_ != nullptr) {
            // Move the old pages to the front of the new mapping: the kernel
            // relinks them, nothing is copied and the old range is released.
            void* moved = mremap(data_, mapped_, mapped_, MREMAP_MAYMOVE | MREMAP_FIXED, fresh);
            if (moved == MAP_FAILED) {
                std::memcpy(fresh, data_, length_ * sizeof(std::int32_t));
                munmap(data_, mapped_);
            }
        }
        data_ = static_cast<std::int32_t*>(fresh);
        mapped_ = bytes;
    }
    length_ = length;
}

} // namespace runtime

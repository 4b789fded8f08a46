// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Where a generated text's chunks go and the buffers they are made in: the
// parts that the writers in Output.cpp and FileOutput.cpp share.

#include "cli/Output.h"
#include "runtime/Memory.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

// A buffer is the size of a core's L2 cache (1 MiB where the C library
// does not tell it, from 256 KiB to 2 MiB): a chunk is made and written
// while it is still in the cache. Into a pipe a buffer is one huge page
// (2 MiB): dropping a part of a huge page splits it, which costs far more
// than the cache saves. A chunk holds the text's bytes up to kSuffixRoom
// short of its buffer, so that the last one has room for the suffix.
constexpr std::size_t kSpliceSlot = runtime::kHugePageSize;
constexpr std::size_t kSuffixRoom = 64;
// What a pipe is enlarged to, where the system allows.
constexpr int kPipeSize = 1 << 20;

inline std::size_t CacheSizedSlot() noexcept
{
    const long reported = sysconf(_SC_LEVEL2_CACHE_SIZE);
    if (reported <= 0)
        return std::size_t{1} << 20;
    std::size_t slot = std::size_t{256} << 10;
    while (slot < runtime::kHugePageSize && slot * 2 <= static_cast<std::size_t>(reported))
        slot *= 2;
    return slot;
}

// The buffers: one mapping, on huge pages where the kernel has them.
class SlotMemory {
public:
    SlotMemory(std::size_t count, std::size_t slot) : slot_(slot), bytes_(count * slot)
    {
        // Over-mapped by a huge page, to start on a huge-page boundary;
        // where that much address space is not left, the bare size.
        std::size_t span = bytes_ + runtime::kHugePageSize;
        void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) {
            span = bytes_;
            raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        }
        if (raw == MAP_FAILED)
            throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        // The bare size is used where it lies; the larger one trimmed to
        // the aligned part.
        const auto aligned =
            span == bytes_ ? start
                           : (start + runtime::kHugePageSize - 1) / runtime::kHugePageSize * runtime::kHugePageSize;
        if (aligned > start)
            munmap(raw, aligned - start);
        if (start + span > aligned + bytes_)
            munmap(reinterpret_cast<void*>(aligned + bytes_), start + span - (aligned + bytes_));
        data_ = reinterpret_cast<char*>(aligned);
        runtime::AdviseHugePages(data_, bytes_);
    }
    ~SlotMemory() { munmap(data_, bytes_); }
    SlotMemory(const SlotMemory&) = delete;
    SlotMemory& operator=(const SlotMemory&) = delete;

    char* Slot(std::size_t i) const noexcept { return data_ + i * slot_; }

private:
    std::size_t slot_;
    std::size_t bytes_;
    char* data_ = nullptr;
};

// Where the chunks go: a pipe takes their pages, anything else their bytes.
class Sink {
public:
    explicit Sink(int fd) : fd_(fd)
    {
        struct stat status {};
        const bool known = fstat(fd, &status) == 0;
        splice_ = known && S_ISFIFO(status.st_mode);
        file_ = known && S_ISREG(status.st_mode);
        if (splice_)
            Enlarge();
    }

    bool Splices() const noexcept { return splice_; }
    bool File() const noexcept { return file_; }
    std::size_t SlotSize() const noexcept
    {
        static const std::size_t slot = CacheSizedSlot();
        return splice_ ? kSpliceSlot : slot;
    }

    // Writes [data, data + length) of a slot. After a splice, even a failed
    // one, the pipe may hold the slot's pages: Renew it before it is
    // written again.
    int Write(char* data, std::size_t length)
    {
        if (!splice_)
            return WriteAll(fd_, std::string_view(data, length));
        std::size_t done = 0;
        while (done < length) {
            iovec piece{data + done, length - done};
            const ssize_t n = vmsplice(fd_, &piece, 1, 0);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd ready{fd_, POLLOUT, 0};
                if (poll(&ready, 1, -1) < 0 && errno != EINTR)
                    return errno;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EINVAL || errno == ENOSYS) && done == 0) {
                // No splicing here (a pipe the kernel will not splice
                // into): plain writes from now on.
                splice_ = false;
                return WriteAll(fd_, std::string_view(data, length));
            } else {
                return n < 0 ? errno : EIO;
            }
        }
        return 0;
    }

    // The pipe holds references to a spliced slot's pages until its reader
    // has taken them (and a reader that splices them on, longer): the slot
    // gets fresh pages before it is written again. False where it could
    // not be done (then the slot must not be written).
    static bool Renew(char* data) noexcept
    {
        if (madvise(data, kSpliceSlot, MADV_DONTNEED) == 0)
            return true;
        // Replacing the mapping detaches the pages as well.
        return mmap(data, kSpliceSlot, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
               MAP_FAILED;
    }

private:
    void Enlarge() const noexcept
    {
        const int current = fcntl(fd_, F_GETPIPE_SZ);
        int limit = kPipeSize;
        if (std::FILE* file = std::fopen("/proc/sys/fs/pipe-max-size", "re")) {
            if (std::fscanf(file, "%d", &limit) != 1)
                limit = kPipeSize;
            std::fclose(file);
        }
        const int wanted = std::min(kPipeSize, limit);
        if (current >= 0 && current < wanted)
            fcntl(fd_, F_SETPIPE_SZ, wanted); // best effort: refused over the user's pipe quota
    }

    int fd_;
    bool splice_ = false;
    bool file_ = false;
};

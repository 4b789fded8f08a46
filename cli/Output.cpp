// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "Output.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

int WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        // Stay below the kernel's limit of about 2 GiB a call.
        const ssize_t n = write(fd, text.data(), std::min<std::size_t>(text.size(), std::size_t{1} << 30));
        if (n >= 0) {
            text.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd ready{fd, POLLOUT, 0};
            if (poll(&ready, 1, -1) < 0 && errno != EINTR)
                return errno;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

namespace {

constexpr std::size_t kChunk = std::size_t{4} << 20;
constexpr unsigned kMaxMakers = 4;

// A buffer a maker fills and the writer empties, in turn.
struct Slot {
    std::unique_ptr<char[]> data;
    std::size_t length = 0;
    std::counting_semaphore<2> ready{0};
    std::counting_semaphore<2> free{1};
};

} // namespace

int WriteGenerated(int fd, const GeneratedText& text, std::string_view suffix)
{
    const std::size_t capacity = kChunk + suffix.size();
    const std::uint64_t size = text.Size();
    const std::uint64_t chunks = (size + kChunk - 1) / kChunk;
    const auto chunkLength = [&](std::uint64_t k) {
        return static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - k * kChunk));
    };
    // Chunk k into `out`, with the suffix after the last one; returns the
    // bytes to write.
    const auto makeChunk = [&](std::uint64_t k, char* out) {
        const std::size_t length = chunkLength(k);
        text.Write(k * kChunk, length, out);
        if (k + 1 < chunks)
            return length;
        std::copy(suffix.begin(), suffix.end(), out + length);
        return length + suffix.size();
    };
    if (chunks == 0)
        return WriteAll(fd, suffix);
    const unsigned makers = static_cast<unsigned>(
        std::min<std::uint64_t>(chunks, std::clamp(std::thread::hardware_concurrency(), 1u, kMaxMakers)));
    if (makers <= 1) {
        std::unique_ptr<char[]> buffer;
        for (std::uint64_t k = 0; k < chunks; ++k) {
            if (buffer == nullptr)
                buffer = std::make_unique_for_overwrite<char[]>(chunkLength(0) + suffix.size());
            const std::size_t length = makeChunk(k, buffer.get());
            if (const int error = WriteAll(fd, std::string_view(buffer.get(), length)); error != 0)
                return error;
        }
        return 0;
    }

    // Chunk k is made by maker k % makers into slot k % (2 * makers): each
    // maker has two slots, one written out while it fills the other.
    const std::size_t slotCount = 2 * std::size_t{makers};
    const auto slots = std::make_unique<Slot[]>(slotCount);
    for (std::size_t i = 0; i < slotCount; ++i)
        slots[i].data = std::make_unique_for_overwrite<char[]>(capacity);
    std::atomic<bool> stop{false};
    const auto make = [&](unsigned maker) {
        for (std::uint64_t k = maker; k < chunks; k += makers) {
            Slot& slot = slots[k % slotCount];
            slot.free.acquire();
            if (!stop.load(std::memory_order_relaxed))
                slot.length = makeChunk(k, slot.data.get());
            slot.ready.release();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(makers);
    for (unsigned m = 0; m < makers; ++m)
        threads.emplace_back(make, m);

    int error = 0;
    for (std::uint64_t k = 0; k < chunks; ++k) {
        Slot& slot = slots[k % slotCount];
        slot.ready.acquire();
        if (error == 0) {
            error = WriteAll(fd, std::string_view(slot.data.get(), slot.length));
            // After a failed write the makers only hand the slots on.
            if (error != 0)
                stop.store(true, std::memory_order_relaxed);
        }
        slot.free.release();
    }
    for (std::thread& thread : threads)
        thread.join();
    return error;
}

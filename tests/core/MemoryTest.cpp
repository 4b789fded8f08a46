// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// Faulting a buffer in from several threads and writing it part by part:
// the parts cover the buffer exactly once wherever it starts. Handing a
// buffer's pages back piece by piece from several threads: every whole page
// inside it, and nothing outside.

#include "runtime/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Remembers the parts it is asked to write and writes each byte's part
// number, so that a byte left out or written twice shows.
class RecordingWriter final : public runtime::PartWriter {
public:
    explicit RecordingWriter(unsigned char* data) : data_(data) {}
    void Write(std::size_t from, std::size_t to) const noexcept override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = from; i < to; ++i)
            ++data_[i];
        parts_.emplace_back(from, to);
    }
    std::vector<std::pair<std::size_t, std::size_t>> Parts() const
    {
        auto parts = parts_;
        std::sort(parts.begin(), parts.end());
        return parts;
    }

private:
    unsigned char* data_;
    mutable std::mutex mutex_;
    mutable std::vector<std::pair<std::size_t, std::size_t>> parts_;
};

TEST(PrefaultAndWrite, PartsCoverTheBufferOnceWhereverItStarts)
{
    const std::size_t mapped = std::size_t{200} << 20;
    void* map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    auto* base = static_cast<unsigned char*>(map);
    // (offset into the mapping, size): one thread below 64 MiB, several
    // above; page-aligned and not; smaller than a page.
    const std::vector<std::pair<std::size_t, std::size_t>> cases = {{0, 100},
                                                                    {1, 5000},
                                                                    {4096, std::size_t{1} << 20},
                                                                    {0, std::size_t{150} << 20},
                                                                    {123, (std::size_t{150} << 20) + 77},
                                                                    {4095, std::size_t{64} << 20}};
    for (const auto& [offset, size] : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << offset << " size " << size);
        unsigned char* data = base + offset;
        std::fill(data, data + size, 0);
        const RecordingWriter writer(data);
        runtime::PrefaultAndWrite(data, size, writer);
        EXPECT_EQ(std::count(data, data + size, 1), static_cast<std::ptrdiff_t>(size));
        const auto parts = writer.Parts();
        ASSERT_FALSE(parts.empty());
        EXPECT_EQ(parts.front().first, 0u);
        EXPECT_EQ(parts.back().second, size);
        for (std::size_t i = 0; i + 1 < parts.size(); ++i)
            EXPECT_EQ(parts[i].second, parts[i + 1].first);
        if (size >= (std::size_t{100} << 20)) {
            EXPECT_GT(parts.size(), 1u) << "a large buffer is shared among threads";
        }
    }
    munmap(map, mapped);
}

// Ranges that start and end on a page, inside one, on a huge page and not,
// released by four threads at once: the whole pages read as zeros, the
// bytes around them (the partial pages at each end) keep what they held.
TEST(PageRelease, DropsTheWholePagesInsideTheRangeOnly)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t mapped = std::size_t{100} << 20;
    void* map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    auto* const base = static_cast<unsigned char*>(map);
    const std::vector<std::pair<std::size_t, std::size_t>> cases = {
        {0, 100}, {page, page}, {1, 3 * page}, {123, (std::size_t{70} << 20) + 77}, {0, std::size_t{96} << 20}};
    for (const auto& [offset, size] : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << offset << " size " << size);
        std::fill(base, base + mapped, 7);
        runtime::PageRelease release(base + offset, size);
        std::vector<std::thread> threads;
        threads.reserve(4);
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&release] {
                while (release.DoPiece()) {
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_FALSE(release.DoPiece());
        const std::size_t first = (offset + page - 1) / page * page;
        const std::size_t last = std::max(first, (offset + size) / page * page);
        EXPECT_EQ(std::count(base, base + first, 7), static_cast<std::ptrdiff_t>(first));
        EXPECT_EQ(std::count(base + first, base + last, 0), static_cast<std::ptrdiff_t>(last - first));
        EXPECT_EQ(std::count(base + last, base + mapped, 7), static_cast<std::ptrdiff_t>(mapped - last));
    }
    munmap(map, mapped);
}

} // namespace

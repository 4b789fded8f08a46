// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The crew when threads cannot be started: linked with the tests' failing
// pthread_create, Start says how many members run, and exactly those run.

#include "runtime/Crew.h"
#include "support/FailingThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

namespace {

struct Ran {
    std::atomic<unsigned> Members{0};
    std::atomic<std::uint64_t> Indices{0}; // bit i: index i ran (below 64)
};

void Member(void* context, unsigned index) noexcept
{
    auto* ran = static_cast<Ran*>(context);
    ran->Members.fetch_add(1);
    if (index < 64)
        ran->Indices.fetch_or(std::uint64_t{1} << index);
}

TEST(Crew, StartSaysHowManyMembersRun)
{
    struct Row {
        const char* Name;
        unsigned Asked;
        long FailFrom; // the first pthread_create that fails, 0: none
        unsigned Running;
    };
    const Row rows[] = {
        {"all start", 5, 0, 5},
        {"none can start", 5, 1, 0},
        {"the third cannot start", 5, 3, 2},
        {"the last cannot start", 5, 5, 4},
        {"no more than asked", 3, 5, 3},
        {"no more than the crew holds", runtime::Crew::kMaxMembers + 7, 0, runtime::Crew::kMaxMembers},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        Ran ran;
        {
            runtime::Crew crew;
            MultiplesFailThreadsFrom(row.FailFrom);
            EXPECT_EQ(crew.Start(row.Asked, &Member, &ran), row.Running);
            crew.Join();
            MultiplesFailThreadsFrom(0);
            EXPECT_EQ(ran.Members.load(), row.Running);
            if (row.Running < 64) {
                EXPECT_EQ(ran.Indices.load(), ((std::uint64_t{1} << row.Running) - 1) << 1) << "indices from 1";
            }
            // Joined, it starts again, and with those that did not start
            // not counted.
            EXPECT_EQ(crew.Start(2, &Member, &ran), 2u);
        }
        EXPECT_EQ(ran.Members.load(), row.Running + 2) << "the destructor joins";
    }
}

// Started members are counted against the crew's room until they are joined.
TEST(Crew, MembersCountUntilJoined)
{
    Ran ran;
    runtime::Crew crew;
    MultiplesFailThreadsFrom(0);
    EXPECT_EQ(crew.Start(runtime::Crew::kMaxMembers - 1, &Member, &ran), runtime::Crew::kMaxMembers - 1);
    // A failed start takes no room either.
    MultiplesFailThreadsFrom(1);
    EXPECT_EQ(crew.Start(3, &Member, &ran), 0u);
    MultiplesFailThreadsFrom(0);
    EXPECT_EQ(crew.Start(3, &Member, &ran), 1u);
    crew.Join();
    EXPECT_EQ(ran.Members.load(), runtime::Crew::kMaxMembers);
}

} // namespace

// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "runtime/Crew.h"

#include <algorithm>

namespace runtime {

namespace {

// The members' work is shallow (filling and formatting into buffers, system
// calls); the sanitizers' frames are larger.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kStack = std::size_t{4} << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr std::size_t kStack = std::size_t{4} << 20;
#else
// 256 KiB, against 4 MiB under the sanitizers.
constexpr std::size_t kStack = std::size_t{256} << 10;
#endif
#else
constexpr std::size_t kStack = std::size_t{256} << 10;
#endif

} // namespace

// `member` points into the crew's own array, so the crew must stay in place until its threads
// return; the destructor's Join sees to that.
void* Crew::Run(void* member) noexcept
{
    const auto* const self = static_cast<const Member*>(member);
    self->work(self->context, self->index);
    return nullptr;
}

// May be called again before Join: new members take the slots after those running, while their
// indices start from 1 again.
unsigned Crew::Start(unsigned count, Work work, void* context) noexcept
{
    // With 250 members started, a request for 10 is cut to 5.
    count = std::min(count, kMaxMembers - started_);
    pthread_attr_t attributes;
    const bool sized = pthread_attr_init(&attributes) == 0;
    if (sized)
        pthread_attr_setstacksize(&attributes, kStack);
    unsigned done = 0;
    for (; done < count; ++done) {
        Member& member = members_[started_];
        member.work = work;
        member.context = context;
        member.index = done + 1;
        // The slot is filled before the thread that reads it exists, and counted only once that
        // thread has started, so Join never waits for one that did not.
        if (pthread_create(&member.thread, sized ? &attributes : nullptr, &Crew::Run, &member) != 0)
            break;
        ++started_;
    }
    if (sized)
        pthread_attr_destroy(&attributes);
    return done;
}

void Crew::Join() noexcept
{
    for (unsigned i = 0; i < started_; ++i)
        pthread_join(members_[i].thread, nullptr);
    // Frees the slots for another Start and makes a repeated Join do nothing.
    started_ = 0;
}

} // namespace runtime

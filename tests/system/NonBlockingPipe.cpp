// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// Preloaded into a reader such as wl-paste: every pipe it makes has a
// non-blocking write end, the end a Wayland reader hands to the selection's
// owner, as some compositors and clients do. An owner that writes once and
// takes EAGAIN for the end of the text leaves the reader with a pipe's worth
// (64 KiB) of it. The read end is left as it was.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

extern "C" int pipe(int fds[2])
{
    using Pipe = int (*)(int*);
    static const auto real = reinterpret_cast<Pipe>(dlsym(RTLD_NEXT, "pipe"));
    if (real == nullptr)
        return -1;
    const int result = real(fds);
    if (result == 0) {
        const int flags = fcntl(fds[1], F_GETFL);
        if (flags == -1 || fcntl(fds[1], F_SETFL, flags | O_NONBLOCK) == -1) {
            close(fds[0]);
            close(fds[1]);
            return -1;
        }
    }
    return result;
}

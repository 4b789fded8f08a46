// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "EditBenchHarness.h"

#include <QtTest>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace editbench {

namespace {

// This program's own file, to start it again.
std::string SelfPath()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "/proc/self/exe";
    // readlink writes no terminating zero, so the length has to come from n.
    return std::string(path, static_cast<std::size_t>(n));
}

} // namespace

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// "VmHWM" or another "kB" line of /proc/PID/status, in bytes.
std::optional<std::uint64_t> StatusBytes(const std::string& pid, const std::string& key)
{
    // If the process is gone the file does not open, the loop does not run and the result is
    // empty. "VmRSS:    2048 kB" gives 2048 * 1024 = 2097152.
    std::ifstream status("/proc/" + pid + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key + ":", 0) == 0) {
            std::istringstream fields(line.substr(key.size() + 1));
            std::uint64_t kib = 0;
            if (fields >> kib)
                return kib * 1024;
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> MemAvailable()
{
    std::ifstream meminfo("/proc/meminfo");
    for (std::string line; std::getline(meminfo, line);) {
        if (line.rfind("MemAvailable:", 0) == 0) {
            // 13 is the length of "MemAvailable:"; the stream then skips the blanks before the
            // number.
            std::istringstream fields(line.substr(13));
            std::uint64_t kib = 0;
            if (fields >> kib)
                return kib * 1024;
        }
    }
    return std::nullopt;
}

std::string Mib(std::uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / static_cast<double>(kMiB));
    return text;
}

void ShowAndActivate(QWidget* window)
{
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        std::fprintf(stderr, "multiples-edit-bench: the window did not become active\n");
}

void Emit(const std::string& line)
{
    // The mark "R " lets the parent tell results from other output. Standard output is a pipe here
    // and would be buffered in blocks, so without the flush a child that is killed would lose the
    // lines it had already finished.
    std::fputs(("R " + line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string Join(const std::vector<double>& values)
{
    // Puts a blank before each value, also the first: {1.5, 2} gives " 1.5 2", which Numbers reads
    // back. Values keep six significant digits.
    std::ostringstream out;
    out.precision(6);
    for (double v : values)
        out << ' ' << v;
    return out.str();
}

// Starts this program again with --child, collects its output through a pipe while watching time
// and memory, then reaps it and sorts its lines by key. An empty Failure means success. Lines
// received before a stop are still returned.
ChildResult RunMeasurement(const std::vector<std::string>& args, double timeout, std::uint64_t memoryLimit)
{
    ChildResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        result.Failure = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    const std::string self = SelfPath();
    std::vector<std::string> argvStrings{self, "--child"};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> childArgv;
    childArgv.reserve(argvStrings.size() + 1);
    // The pointers lead into argvStrings, which must not change until the child has been started.
    for (std::string& s : argvStrings)
        childArgv.push_back(s.data());
    childArgv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output goes into the pipe; standard error stays shared with the parent, so a
    // child's messages show directly.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, childArgv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held the write end open, read would never report the end of the output,
    // even after the child had ended.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        result.Failure = std::string("cannot start a child: ") + std::strerror(spawned);
        return result;
    }

    const std::string pidText = std::to_string(pid);
    std::string buffer;
    bool timedOut = false;
    std::uint64_t overLimit = 0;
    for (;;) {
        const double left = timeout * 1000.0 - MillisecondsSince(start);
        if (left <= 0) {
            timedOut = true;
            break;
        }
        // Resident size checked ten times a second: a search fills memory
        // at a few GB a second.
        if (const std::uint64_t rss = StatusBytes(pidText, "VmRSS").value_or(0); rss > memoryLimit) {
            overLimit = rss;
            break;
        }
        pollfd fd{pipeFds[0], POLLIN, 0};
        // Waits at most 101 ms, so a silent child is still checked for memory and time. The added
        // 1 keeps a remainder such as 0.4 ms from becoming a wait of 0, which would spin.
        const int ready = poll(&fd, 1, static_cast<int>(std::min(left, 100.0)) + 1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = read(pipeFds[0], chunk, sizeof chunk);
        // Zero means that the write end is closed, normally because the child has ended.
        if (n <= 0)
            break;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    if (timedOut || overLimit > 0) {
        // Has to be read before the kill, since a dead process no longer shows its memory lines.
        result.PeakAtStop = StatusBytes(pidText, "VmHWM").value_or(0);
        kill(pid, SIGKILL);
    }
    close(pipeFds[0]);

    int status = 0;
    rusage usage{};
    // Runs on every path after a successful start, so no zombie stays behind. wait4 also gives the
    // usage of this one child, not a figure over all children.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.Seconds = MillisecondsSince(start) / 1000.0;
    // Linux gives ru_maxrss in KiB.
    result.MaxRss = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;

    std::istringstream lines(buffer);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("R ", 0) != 0)
            continue;
        // "action End| 1.2 1.3" becomes the key "action End" with " 1.2 1.3", and "bytes 100" the
        // key "bytes" with "100".
        line.erase(0, 2);
        // Keys are one word; an action's name, which has blanks, ends at "|".
        const std::size_t cut = line.rfind("action ", 0) == 0 ? line.find('|') : line.find(' ');
        const std::string key = line.substr(0, cut);
        const std::string rest = cut == std::string::npos ? "" : line.substr(cut + 1);
        result.Lines[key].push_back(rest);
    }

    // The parent's own stops are asked about first, or they would be reported as a child ended by
    // SIGKILL.
    char message[160];
    if (timedOut)
        std::snprintf(message, sizeof message, "no answer after %.0f s, stopped", timeout);
    else if (overLimit > 0)
        std::snprintf(message, sizeof message, "held %s, more than the limit of %s, stopped", Mib(overLimit).c_str(),
                      Mib(memoryLimit).c_str());
    else if (WIFSIGNALED(status))
        std::snprintf(message, sizeof message, "ended by signal %d (%s)", WTERMSIG(status),
                      strsignal(WTERMSIG(status)));
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        std::snprintf(message, sizeof message, "exited with status %d", WEXITSTATUS(status));
    else
        message[0] = '\0';
    result.Failure = message;
    return result;
}

std::vector<double> Numbers(const std::string& text)
{
    std::vector<double> values;
    std::istringstream in(text);
    for (double v = 0; in >> v;)
        values.push_back(v);
    return values;
}

double Median(std::vector<double> values)
{
    // Sorts its own copy, so the caller's order stays. The list must not be empty. {4, 1, 3} gives
    // 3, and {1, 2, 4, 9} gives (2 + 4) / 2 = 3.
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::string Ms(double ms)
{
    char text[32];
    if (ms < 10.0)
        std::snprintf(text, sizeof text, "%.3f", ms);
    else if (ms < 1000.0)
        std::snprintf(text, sizeof text, "%.1f", ms);
    else
        std::snprintf(text, sizeof text, "%.0f", ms);
    return text;
}

std::string SizeLabel(std::uint64_t size)
{
    // 10^k when it is one, else the plain number.
    std::uint64_t power = 1;
    // 10^19 is the largest power of ten that fits in 64 bits, and the check below leaves before
    // the multiplication could wrap. 1000 stays "1000", while 100000 becomes "10^5".
    for (int k = 0; k <= 19; ++k, power *= 10) {
        if (power == size)
            return k <= 3 ? std::to_string(size) : "10^" + std::to_string(k);
        if (power > UINT64_MAX / 10)
            break;
    }
    // Whole tenths of 10^9 lose nothing in the short form: 1500000000 becomes "1.5x10^9".
    if (size % 100000000 == 0 && size >= 1000000000) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1fx10^9", static_cast<double>(size) / 1e9);
        return text;
    }
    return std::to_string(size);
}

void Progress(const std::string& what, const ChildResult& r)
{
    std::fprintf(stderr, "  [%s: %.1f s%s%s]\n", what.c_str(), r.Seconds, r.Failure.empty() ? "" : ", ",
                 r.Failure.c_str());
}

} // namespace editbench

// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "runtime/Cgroups.h"

#include <algorithm>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace runtime {

namespace fs = std::filesystem;

namespace {

// A mounted cgroup hierarchy: where it is mounted, and which cgroup the
// mount's root is (not "/" inside some containers).
struct Hierarchy {
    // Already lies under the `root` handed in, so it can be opened as it stands; Root is kept as
    // the kernel wrote it.
    fs::path MountPoint;
    std::string Root;
};

// From /proc/self/mountinfo: the cgroup v2 mount (`version2`) or the cgroup
// v1 mount with `controller`.
std::optional<Hierarchy> FindHierarchy(const fs::path& root, bool version2, std::string_view controller)
{
    const std::optional<std::string> text = ReadSystemFile(root / "proc/self/mountinfo");
    if (!text)
        return std::nullopt;
    for (std::string_view line : SplitText(*text, '\n')) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const std::size_t dash = line.find(" - ");
        // The number of optional fields varies, so the line is cut at the dash and each half is
        // indexed by itself. The empty piece after the last newline has no dash and is skipped
        // here.
        if (dash == std::string_view::npos)
            continue;
        const std::vector<std::string_view> fields = SplitText(line.substr(0, dash), ' ');
        const std::vector<std::string_view> tail = SplitText(line.substr(dash + 3), ' ');
        if (fields.size() < 5 || tail.size() < 3)
            continue;
        const bool matches = version2 ? tail[0] == "cgroup2" : tail[0] == "cgroup" && ListsName(tail[2], controller);
        // A path joined with an absolute one is replaced by it, so the leading slash is dropped
        // first: root "/tmp/t" and mount point "/sys/fs/cgroup" give "/tmp/t/sys/fs/cgroup". Both
        // fields view `text`, which dies on return, hence the copies.
        if (matches)
            return Hierarchy{root / fs::path(fields[4]).relative_path(), std::string(fields[3])};
    }
    return std::nullopt;
}

// The process's cgroup in the v2 hierarchy ("0::path") or the v1 hierarchy
// with `controller` ("n:...controller...:path"), from /proc/self/cgroup.
std::optional<std::string> CgroupPath(const fs::path& root, bool version2, std::string_view controller)
{
    const std::optional<std::string> text = ReadSystemFile(root / "proc/self/cgroup");
    if (!text)
        return std::nullopt;
    for (std::string_view line : SplitText(*text, '\n')) {
        const std::size_t first = line.find(':');
        // Only the first two colons separate fields; a later one belongs to the path. A missing
        // first colon is passed on as npos, so one test covers both.
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        // In "4:cpu,cpuacct:/a" the colons are at 1 and 13, giving "cpu,cpuacct"; in "0::/a" they
        // are at 1 and 2, giving an empty list, as v2 requires.
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const bool matches =
            version2 ? line.substr(0, first) == "0" && controllers.empty() : ListsName(controllers, controller);
        if (matches)
            return std::string(line.substr(second + 1));
    }
    return std::nullopt;
}

// The folder of the process's cgroup in a mounted hierarchy; the mount point
// itself when the path lies outside what is mounted.
fs::path CgroupFolder(const Hierarchy& hierarchy, const std::string& path)
{
    std::string relative = path;
    if (hierarchy.Root != "/") {
        if (path.compare(0, hierarchy.Root.size(), hierarchy.Root) != 0)
            return hierarchy.MountPoint;
        // With Root "/docker/x", the path "/docker/x/job" becomes "/job", and the folder is "job"
        // under the mount point.
        relative = path.substr(hierarchy.Root.size());
    }
    // Normalizing resolves any ".." before the comparison below, which then tells by whole path
    // components whether the folder is still under the mount point.
    fs::path folder = (hierarchy.MountPoint / fs::path(relative).relative_path()).lexically_normal();
    const auto [end, unused] =
        std::mismatch(hierarchy.MountPoint.begin(), hierarchy.MountPoint.end(), folder.begin(), folder.end());
    // Taking the error code keeps is_directory from throwing; a folder that cannot be examined
    // counts as absent.
    std::error_code error;
    if (end != hierarchy.MountPoint.end() || !fs::is_directory(folder, error))
        return hierarchy.MountPoint;
    return folder;
}

} // namespace

std::optional<std::string> ReadSystemFile(const fs::path& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before it delivered anything, so it is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file, a negative count a failure. After a failure the text read
        // so far is dropped, so callers never take a part for the whole.
        if (got <= 0) {
            close(fd);
            if (got < 0)
                return std::nullopt;
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// Gives at least one part: an empty text yields one empty part, and "a,,b" yields "a", "" and "b".
// Since the parts are views, the text must outlive them.
std::vector<std::string_view> SplitText(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
        const std::size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos)
            return parts;
        from = at + 1;
    }
}

// Compares whole items, so "cpu" is not found in "cpuset,cpuacct".
bool ListsName(std::string_view commaSeparated, std::string_view name)
{
    const std::vector<std::string_view> items = SplitText(commaSeparated, ',');
    return std::find(items.begin(), items.end(), name) != items.end();
}

// The controller matters only for V1; for V2 neither lookup looks at it.
std::vector<fs::path> CgroupFolders(const fs::path& root, CgroupVersion version, std::string_view controller)
{
    const bool version2 = version == CgroupVersion::V2;
    std::vector<fs::path> folders;
    const std::optional<Hierarchy> hierarchy = FindHierarchy(root, version2, controller);
    const std::optional<std::string> path = CgroupPath(root, version2, controller);
    if (!hierarchy || !path)
        return folders;
    for (fs::path folder = CgroupFolder(*hierarchy, *path);; folder = folder.parent_path()) {
        folders.push_back(folder);
        // The parent of "/" is "/" again, so the second test ends the walk even if the mount point
        // is never met.
        if (folder == hierarchy->MountPoint || !folder.has_relative_path())
            return folders;
    }
}

} // namespace runtime

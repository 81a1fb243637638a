// What Linux does its own way for the POSIX calls (os/posix/flavour.h): a rename that never
// replaces, an early writeback, extended attributes, and absolute sleeps.
#include "os/posix/flavour.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "base/timing.h"

namespace zandrel {

// Where the file system cannot rename without replacing, a hard link does the same, and the
// temporary's own name goes after it.
int rename_without_replacing(int folder, const char* from, const char* to) {
    if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    if (linkat(folder, from, folder, to, 0) != 0) return errno;
    unlinkat(folder, from, 0);
    return 0;
}

void start_writeback_of(int fd, off_t offset, off_t length) {
    sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
}

namespace {

// The attributes a replaced file keeps: its access control list (kept as an attribute) and
// the user's own. Those of the system's security modules and the trusted ones are the
// system's to set.
bool kept_attribute(std::string_view name) {
    return name.starts_with("user.") || name == "system.posix_acl_access";
}

}  // namespace

int copy_attributes(int folder, const std::string& name, int to, std::string& why) {
    // The file through its folder's descriptor, whatever became of the folder's path.
    const std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + name;
    why = "its attributes cannot be read";
    ssize_t size = llistxattr(path.c_str(), nullptr, 0);
    // A file system without attributes has none to keep (nor does a system without /proc).
    if (size < 0) return errno == ENOTSUP || errno == ENOENT ? (why.clear(), 0) : errno;
    std::vector<char> names(static_cast<size_t>(size));
    size = llistxattr(path.c_str(), names.data(), names.size());
    if (size < 0) return errno;
    names.resize(static_cast<size_t>(size));
    std::vector<char> value;
    for (size_t at = 0; at < names.size();) {
        const std::string attribute(names.data() + at);
        at += attribute.size() + 1;
        if (!kept_attribute(attribute)) continue;
        const bool list = attribute == "system.posix_acl_access";
        why = list ? "its access control list cannot be kept"
                   : "its attribute " + attribute + " cannot be kept";
        ssize_t length = lgetxattr(path.c_str(), attribute.c_str(), nullptr, 0);
        if (length < 0) return errno;
        value.resize(static_cast<size_t>(length));
        length = lgetxattr(path.c_str(), attribute.c_str(), value.data(), value.size());
        if (length < 0) return errno;
        if (fsetxattr(to, attribute.c_str(), value.data(), static_cast<size_t>(length), 0) != 0)
            return errno;
    }
    why.clear();
    return 0;
}

void sleep_until_monotonic_ns(uint64_t wake_ns) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(wake_ns / ns_per_second);
    ts.tv_nsec = static_cast<long>(wake_ns % ns_per_second);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

}  // namespace zandrel

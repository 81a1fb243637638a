/*
 * Opens a file for reading and answers questions about paths, giving failures as text or an errno.
 */
#include "base/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zandrel {

std::string open_for_reading(const std::string& path, std::ifstream& in) {
    errno = 0;
    in.open(path, std::ios::binary);
    if (!in.is_open()) return errno != 0 ? std::strerror(errno) : "cannot open";
    struct stat seen {};
    // Opening a folder for reading can succeed and only the reads fail, so it is refused here.
    if (stat(path.c_str(), &seen) == 0 && S_ISDIR(seen.st_mode)) {
        in.close();
        return std::strerror(EISDIR);
    }
    return {};
}

bool path_taken(const std::string& path) {
    struct stat seen {};
    // A dangling link counts as taken, and so does a path that cannot be examined.
    return lstat(path.c_str(), &seen) == 0 || errno != ENOENT;
}

int folder_unusable(const std::string& path) {
    struct stat seen {};
    if (stat(path.c_str(), &seen) != 0) return errno;
    if (!S_ISDIR(seen.st_mode)) return ENOTDIR;
    return access(path.c_str(), W_OK | X_OK) != 0 ? errno : 0;
}

}  // namespace zandrel

#include "base/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zandrel {

bool path_taken(const std::string& path) {
    struct stat seen {};
    return lstat(path.c_str(), &seen) == 0 || errno != ENOENT;
}

int folder_unusable(const std::string& path) {
    struct stat seen {};
    if (stat(path.c_str(), &seen) != 0) return errno;
    if (!S_ISDIR(seen.st_mode)) return ENOTDIR;
    return access(path.c_str(), W_OK | X_OK) != 0 ? errno : 0;
}

}  // namespace zandrel

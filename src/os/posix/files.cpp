#include "base/files.h"

#include <sys/stat.h>

#include <cerrno>

namespace zandrel {

bool path_taken(const std::string& path) {
    struct stat seen {};
    return lstat(path.c_str(), &seen) == 0 || errno != ENOENT;
}

}  // namespace zandrel

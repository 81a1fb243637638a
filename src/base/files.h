// The file system calls the hosts make besides the safe writer's; one implementation per
// platform in src/os/.
#pragma once

#include <string>

namespace zandrel {

// Something (a file, a folder, a link, even a dangling one) is at path, or it cannot be told.
bool path_taken(const std::string& path);

// 0 when path is a folder that can be searched and written in; else why not (an errno).
int folder_unusable(const std::string& path);

}  // namespace zandrel

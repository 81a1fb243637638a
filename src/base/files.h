// The file system calls the hosts make besides the safe writer's; one implementation per
// platform in src/os/.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace zandrel {

// Opens path to be read: empty, or why not, in the platform's words where they are right. A
// folder is "Is a directory" everywhere (some C libraries open one and then read nothing of
// it; Windows calls it "Permission denied"), and a name too long is too long (Windows calls
// it not found).
std::string open_for_reading(const std::string& path, std::ifstream& in);

// Something (a file, a folder, a link, even a dangling one) is at path, or it cannot be told.
bool path_taken(const std::string& path);

// 0 when path is a folder that can be searched and written in; else why not (an errno).
int folder_unusable(const std::string& path);

}  // namespace zandrel

// The file system calls the hosts make besides the safe writer's; one implementation per
// platform in src/os/.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace zandrel {

// Opens the file at path (UTF-8, as every name is) to be read as bytes; false, with errno set,
// when it cannot be.
bool open_to_read(std::ifstream& in, const std::string& path);

// Something (a file, a folder, a link, even a dangling one) is at path, or it cannot be told.
bool path_taken(const std::string& path);

// 0 when path is a folder that can be searched and written in; else why not (an errno).
int folder_unusable(const std::string& path);

// The space left to an unprivileged writer on the file system that holds path, and its size;
// false when it cannot be told.
bool free_space(const std::string& path, uint64_t& free_bytes, uint64_t& total_bytes);

}  // namespace zandrel

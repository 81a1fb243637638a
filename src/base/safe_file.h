// The one way files for the user are written: a fresh temporary beside the target, created
// with O_EXCL so that no symlink or earlier file is ever followed or reused, filled, synced and
// renamed over the target. A reader sees the old file or the whole new one, never a part.
// Declared here for every host; each platform writes it with its own calls (src/os/).
#pragma once

#include <cstddef>
#include <string>

namespace zandrel {

struct SafeFile {
    int fd = -1;            // open for writing while the file is being written
    std::string target;     // the path the caller asked for
    std::string temp_path;  // the fresh temporary beside it
};

// Creates a fresh temporary in the target's folder with a random name
// (O_CREAT|O_EXCL|O_NOFOLLOW|O_CLOEXEC), with the target's mode when a target exists, else
// 0666 & ~umask. False with a one-line reason in error ("cannot write 'PATH': why").
bool safe_file_begin(const std::string& target, SafeFile& file, std::string& error);

// fsync, close, rename over the target; on any failure removes the temporary and says why.
bool safe_file_commit(SafeFile& file, std::string& error);

// Removes the temporary and closes it (any failure path; safe to call twice).
void safe_file_abandon(SafeFile& file);

// Writes all of size bytes to the open temporary, retrying short writes and EINTR. False with
// the reason in error; the caller then abandons.
bool safe_file_write(SafeFile& file, const void* data, size_t size, std::string& error);

// The whole dance for a buffer already in memory.
bool write_file_safely(const std::string& target, const void* data, size_t size,
                       std::string& error);

}  // namespace zandrel

// The one way files for the user are written: a fresh temporary beside the target, created
// with O_EXCL so that no symlink or earlier file is ever followed or reused, filled, synced and
// renamed over the target. A reader sees the old file or the whole new one, never a part.
// Declared here for every host; the policy is written once (src/os/safe_file.cpp) over a few
// calls that each platform gives (src/os/file_calls.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zandrel {

struct SafeFile {
    int fd = -1;            // open for writing while the file is being written
    std::string target;     // the path the caller asked for
    std::string temp_path;  // the fresh temporary beside it (its folder's path and its name)
    // The target's folder, held open from the start: the temporary is made, renamed and
    // removed relative to it, so that a folder moved or re-linked meanwhile keeps its file.
    intptr_t folder = -1;     // a descriptor on POSIX, a handle on Windows
    std::string folder_path;  // as given, with its slash; "" for the current folder
    std::string name;         // the target's name in it
    std::string temp_name;    // and the temporary's
    // Steady-clock nanoseconds by which the commit's sync must be done, else the file is not
    // put in place (INT64_MAX: no limit).
    int64_t sync_by_ns = INT64_MAX;
    // Set by a commit whose sync was still running at sync_by_ns: every byte was written and
    // the file is in place, but the disk had not yet said it holds them.
    bool unconfirmed = false;
};

// Creates a fresh temporary in the target's folder, .NAME.zandrel-PID-RANDOM
// (O_CREAT|O_EXCL|O_NOFOLLOW|O_CLOEXEC), with the permission bits (0777) of a regular file at
// the target, else 0666 & ~umask. A target that is a folder, a device, a FIFO or a socket is
// refused; a link there is replaced, never followed. A file replaced keeps its owner, its
// group, its access control list and its user.* attributes; one owned by another user, or
// whose group or list cannot be kept, is refused. False with a one-line reason in error
// ("cannot write 'PATH': why").
bool safe_file_begin(const std::string& target, SafeFile& file, std::string& error);

// The same for a file written over a long time (a recording): also refused when another
// process of ours that still runs writes to the same name, since the last to finish would
// replace the other's file.
bool safe_file_begin_sole(const std::string& target, SafeFile& file, std::string& error);

// fsync, close, rename over the target (checked again first); on any failure removes the
// temporary and says why. A sync still running at sync_by_ns does not fail it: all was
// written, so the file is put in place all the same, and unconfirmed says so.
bool safe_file_commit(SafeFile& file, std::string& error);

// fsync, close, and give the file the first of name_of(1) ... name_of(tries) that no file has
// yet, never replacing one (a name taken between the look and the rename is skipped too);
// chosen is the name. The names must lie in the folder of the target begun with. Stops at
// the first failure that is not a name taken.
bool safe_file_commit_new(SafeFile& file, const std::function<std::string(int)>& name_of, int tries,
                          std::string& chosen, std::string& error);

// Removes the temporary and closes it (any failure path; safe to call twice).
void safe_file_abandon(SafeFile& file);

// Writes all of size bytes to the open temporary, retrying short writes and EINTR. False with
// the reason in error; the caller then abandons. errno is the failure's.
bool safe_file_write(SafeFile& file, const void* data, size_t size, std::string& error);

// Cuts the temporary to its first length bytes, the next write going there: a file that
// cannot be written further ends at the last whole part.
bool safe_file_cut(SafeFile& file, uint64_t length, std::string& error);

// Asks the system to start writing length bytes of the open temporary from offset on to the
// disk now, without waiting for them, so that the sync at the end has less to wait for; where
// the system has no such call, nothing.
void safe_file_start_writeback(SafeFile& file, uint64_t offset, uint64_t length);

// The space left to an unprivileged writer on the temporary's file system, and its size;
// false when it cannot be told.
bool safe_file_free_space(const SafeFile& file, uint64_t& free_bytes, uint64_t& total_bytes);

// Removes the temporaries in folder ("" for the current one) that a run killed on the way
// left behind: ours by name and owner, untouched for a day, of a process that no longer runs.
void remove_stale_temporaries(const std::string& folder);

// The whole dance for a buffer already in memory. The stop signals wait until it is done, so
// that a run ended meanwhile leaves the old file or the new one, and no temporary. unchanged,
// when given, runs once all is written, just before the commit: false leaves the target as it
// is, and the call false with error empty (another program changed the file meanwhile).
bool write_file_safely(const std::string& target, const void* data, size_t size, std::string& error,
                       const std::function<bool()>& unchanged = {});

}  // namespace zandrel

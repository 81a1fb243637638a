// The few calls of its platform that the safe writer's policy (os/safe_file.cpp) stands on,
// each a thin wrapper of the system's own. Failures are errno values (Windows maps its codes
// to the nearest), 0 for none. Names are relative to the folder that file holds open.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/safe_file.h"

namespace zandrel {

enum class EntryKind {
    missing,
    regular,
    link,
    folder,
    char_device,
    block_device,
    fifo,
    socket,
    other
};

struct EntryFacts {
    EntryKind kind = EntryKind::missing;
    uint32_t mode = 0;   // the permission bits (0777)
    bool owned = false;  // the platform has owners: the two below mean something
    uint64_t owner = 0;
    uint64_t group = 0;
    int64_t modified_s = 0;  // seconds since 1970
};

// The characters that end a folder's part of a path.
const char* path_separators();

// Opens path ("" for the current folder) as the file's folder; 0 or why not.
int open_folder(const std::string& path, SafeFile& file);
void close_folder(SafeFile& file);

// What stands at name, without following a link; 0 also when nothing does (kind missing).
int look_at(const SafeFile& file, const std::string& name, EntryFacts& facts);

// A new file at name, never one that exists nor through a link, open for writing (file.fd):
// 0, or EEXIST when the name is taken, or another failure.
int create_new(SafeFile& file, const std::string& name);

// Writes at most size bytes of data: how many in done, or the failure.
int write_some(SafeFile& file, const void* data, size_t size, size_t& done);
int cut_file(SafeFile& file, uint64_t length);
// Flushes the file to the disk and closes it (file.fd -1 either way).
int sync_and_close(SafeFile& file);
// The same, waiting at most within_ns (none when it is 0 or less): ETIMEDOUT when the disk
// has not taken the file by then. The flush goes on where it cannot hold up the end of this
// process.
int sync_and_close_within(SafeFile& file, int64_t within_ns);
void close_file(SafeFile& file);

// The open new file gets the replaced file's owner, group, access control list and
// extended attributes: 0, or why not (in why, a few words).
int keep_owner_and_extras(SafeFile& file, const EntryFacts& old, std::string& why);

// The user this process writes as, where the platform has owners.
uint64_t own_user();
bool is_superuser();

int rename_over(const SafeFile& file, const std::string& from, const std::string& to);
// Never replaces: EEXIST when to is taken.
int rename_new(const SafeFile& file, const std::string& from, const std::string& to);
int remove_name(const SafeFile& file, const std::string& name);
// Makes the folder's new names durable, where that can be done; waiting at most until
// file.sync_by_ns, the flush going on where it cannot hold up the end of this process.
void sync_folder(const SafeFile& file);
std::vector<std::string> folder_names(const SafeFile& file);

// Marks the open temporary as written by a live process (a lock it holds while it runs), and
// tells whether another's temporary at name is held so.
void hold_temporary(SafeFile& file);
bool temporary_held(const SafeFile& file, const std::string& name);

long own_process_id();
bool process_running(long pid);
// Fills bytes from the system's random source; false where it fails.
bool random_bytes(unsigned char* bytes, size_t count);
// The stop signals wait (held) or come (false); nothing where there are none.
void hold_stop_signals(bool held);

void start_writeback(SafeFile& file, uint64_t offset, uint64_t length);
bool folder_free_space(const SafeFile& file, uint64_t& free_bytes, uint64_t& total_bytes);

// The system's words for a failure.
std::string failure_text(int failure);

}  // namespace zandrel

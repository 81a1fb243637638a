// A file in the user's home that belongs to another program and that zandrel edits
// (~/.xscreensaver): its text read with a bound, whose it is, where a link there leads, whether
// it changed since it was read, and whether that program's own settings dialog is running.
// One implementation a platform in src/os/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zandrel {

// Enough to tell that a file was replaced or changed between two looks.
struct FileIdentity {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modified_ns = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct HomeFile {
    std::string text;
    FileIdentity identity;  // of the file as it was opened and read
    uint32_t owner = 0;     // its user id
    uint32_t mode = 0;      // its permission bits
};

enum class HomeRead { text, missing, link, not_regular, not_owned, too_large, failed };

// Reads path, a regular file (of owner's, when given) of at most limit bytes, reading no more
// than limit + 1 bytes of it. Anything else is never opened: a link at the last part (unless
// follow_link), a FIFO, a device, a file of another owner. The file is opened without
// waiting and must be the one looked at. file's identity, owner and mode are filled for all
// but missing and failed, its text for text; why says what stood there for not_regular ("a
// FIFO") and the system's reason for failed.
HomeRead read_home_file(const std::string& path, size_t limit, bool follow_link,
                        std::optional<uint32_t> owner, HomeFile& file, std::string& why);

// What is at path now, a link at its last part not followed; exists is false when nothing is.
FileIdentity identity_at(const std::string& path);

// path with every link, "." and ".." resolved; nothing, with the reason, when that fails.
std::optional<std::string> real_path(const std::string& path, std::string& why);

// The user the process acts as (0: root), the owner of a folder (links followed), and a
// user's name for a message ("nobody", or "user 1234" when it has none).
uint32_t acting_user();
std::optional<uint32_t> owner_of(const std::string& path);
std::string user_name(uint32_t user);

// The ids of the running processes of user started as one of programs (by file name).
std::vector<long> processes_running(const std::vector<std::string>& programs, uint32_t user);

}  // namespace zandrel

/*
 * Reads a whole file into memory under a size limit and an optional owner check, with lookups of
 * identity, real path and user beside it. The read looks at the path first and refuses by kind,
 * owner and size, then opens it and compares device and inode with that look. The identity, made
 * of device, inode, size and modification time, is taken from the look and again from the open
 * descriptor.
 */
#include "base/home_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zandrel {

namespace {

FileIdentity identity_of(const struct stat& seen) {
    return {true, static_cast<uint64_t>(seen.st_dev), static_cast<uint64_t>(seen.st_ino),
            static_cast<uint64_t>(seen.st_size),
            static_cast<int64_t>(seen.st_mtim.tv_sec) * 1'000'000'000 + seen.st_mtim.tv_nsec};
}

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

}  // namespace

HomeRead read_home_file(const std::string& path, size_t limit, bool follow_link,
                        std::optional<uint32_t> owner, HomeFile& file, std::string& why) {
    // A look first, so that nothing but a regular file of the owner's is ever opened (a
    // device may act on an open); then the file opened is checked to be the one looked at.
    struct stat seen {};
    if ((follow_link ? stat(path.c_str(), &seen) : lstat(path.c_str(), &seen)) != 0) {
        if (errno == ENOENT) return HomeRead::missing;
        why = std::strerror(errno);
        return HomeRead::failed;
    }
    file.identity = identity_of(seen);
    file.owner = seen.st_uid;
    file.mode = seen.st_mode & 07777;
    // Reached only with follow_link false, since stat reports what a link points at; the identity,
    // owner and mode set above are then the link's own.
    if (S_ISLNK(seen.st_mode)) return HomeRead::link;
    if (!S_ISREG(seen.st_mode)) {
        why = kind_of(seen.st_mode);
        return HomeRead::not_regular;
    }
    if (owner && seen.st_uid != *owner) return HomeRead::not_owned;
    if (static_cast<uint64_t>(seen.st_size) > limit) return HomeRead::too_large;

    // O_NONBLOCK keeps the open from hanging if a FIFO has taken the file's place since the look,
    // and O_NOFOLLOW makes the open fail on a link put there.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
    const int fd = open(path.c_str(), flags);
    if (fd < 0) {
        why = std::strerror(errno);
        return HomeRead::failed;
    }
    struct stat opened {};
    HomeRead result = HomeRead::text;
    if (fstat(fd, &opened) != 0) {
        why = std::strerror(errno);
        result = HomeRead::failed;
    } else if (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
        why = "it was replaced while it was opened";
        result = HomeRead::failed;
    }
    file.text.clear();
    // One byte past the limit tells a file that grew since the look.
    char buffer[65536];
    // With a limit of 10 at most 11 bytes are asked for in all: holding 11 ends the loop as
    // too_large, while holding 10 asks for one more, and a read of 0 then means the file fits.
    while (result == HomeRead::text && file.text.size() <= limit) {
        const size_t want = std::min(sizeof buffer, limit + 1 - file.text.size());
        const ssize_t got = read(fd, buffer, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why = std::strerror(errno);
            result = HomeRead::failed;
        } else if (got == 0) {
            break;
        } else {
            file.text.append(buffer, static_cast<size_t>(got));
        }
    }
    if (result == HomeRead::text && file.text.size() > limit) result = HomeRead::too_large;
    close(fd);
    // These come from the fstat made before the first read, so a write during the reading shows
    // against a later identity_at if it alters size or time.
    file.identity = identity_of(opened);
    file.owner = opened.st_uid;
    file.mode = opened.st_mode & 07777;
    return result;
}

FileIdentity identity_at(const std::string& path) {
    struct stat seen {};
    if (lstat(path.c_str(), &seen) != 0) return {};
    return identity_of(seen);
}

std::optional<std::string> real_path(const std::string& path, std::string& why) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    std::string result = resolved;
    std::free(resolved);
    return result;
}

uint32_t acting_user() {
    return geteuid();
}

std::optional<uint32_t> owner_of(const std::string& path) {
    struct stat seen {};
    if (stat(path.c_str(), &seen) != 0) return std::nullopt;
    return seen.st_uid;
}

// Falls back to the number, as in "user 1000", when there is no entry or it does not fit the
// buffer.
std::string user_name(uint32_t user) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(user, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return found->pw_name;
    return "user " + std::to_string(user);
}

}  // namespace zandrel

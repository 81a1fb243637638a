#include "base/safe_file.h"

#include "base/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

namespace zandrel {

namespace {

std::string cannot_write(const std::string& target, std::string_view reason) {
    std::string text = "cannot write ";
    text += quoted_path(target);
    text += ": ";
    text += reason;
    return text;
}

std::string cannot_write(const std::string& target, int error_number) {
    return cannot_write(target, std::strerror(error_number != 0 ? error_number : EIO));
}

// What stands at the target when it is neither missing, a regular file nor a link; empty when
// the safe writer may put its file there. Renaming over a device, a FIFO or a socket would
// turn it into a plain file (as root, /dev/null itself), and over a folder cannot work.
std::string unfit_target(const std::string& target) {
    struct stat seen {};
    if (lstat(target.c_str(), &seen) != 0) return {};
    if (S_ISREG(seen.st_mode) || S_ISLNK(seen.st_mode)) return {};
    if (S_ISDIR(seen.st_mode)) return std::strerror(EISDIR);
    if (S_ISCHR(seen.st_mode)) return "a character device, not a regular file";
    if (S_ISBLK(seen.st_mode)) return "a block device, not a regular file";
    if (S_ISFIFO(seen.st_mode)) return "a FIFO, not a regular file";
    if (S_ISSOCK(seen.st_mode)) return "a socket, not a regular file";
    return "not a regular file";
}

// The folder part with its slash ("" for a bare name) and the last part.
void split_path(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Twelve letters and digits from the kernel's random source; a clock-mixed counter stands in
// where that is unavailable, since O_EXCL, not the name, is what keeps the file ours.
std::string random_letters() {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[12];
    if (getentropy(bytes, sizeof bytes) != 0) {
        static unsigned counter = 0;
        uint64_t seed = static_cast<uint64_t>(getpid()) * 2654435761u +
                        static_cast<uint64_t>(time(nullptr)) + ++counter * 40503u;
        for (unsigned char& b : bytes) {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            b = static_cast<unsigned char>(seed >> 56);
        }
    }
    std::string text;
    for (unsigned char b : bytes)
        text += letters[b % (sizeof letters - 1)];
    return text;
}

constexpr std::string_view temp_mark = ".zandrel-";
constexpr size_t random_length = 12;

// The owner's process id in a temporary's name (.NAME.zandrel-PID-RANDOM), or 0 when the name
// is not one of ours.
long temp_owner(std::string_view name) {
    if (name.size() < 2 || name[0] != '.' || name.size() < random_length + 1) return 0;
    const std::string_view random = name.substr(name.size() - random_length);
    for (char c : random) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return 0;
    }
    name.remove_suffix(random_length);
    if (name.back() != '-') return 0;
    name.remove_suffix(1);
    const size_t digits = name.find_last_not_of("0123456789");
    if (digits == std::string_view::npos || digits + 1 == name.size() ||
        name.size() - digits - 1 > 9) {
        return 0;
    }
    long pid = 0;
    for (char c : name.substr(digits + 1))
        pid = pid * 10 + (c - '0');
    name.remove_suffix(name.size() - digits - 1);
    if (name.size() <= temp_mark.size() ||
        name.substr(name.size() - temp_mark.size()) != temp_mark) {
        return 0;
    }
    return pid;
}

bool sync_and_close(int& fd, int& failure) {
    if (fsync(fd) != 0 && failure == 0) failure = errno;
    if (close(fd) != 0 && failure == 0) failure = errno;
    fd = -1;
    return failure == 0;
}

}  // namespace

bool safe_file_begin(const std::string& target, SafeFile& file, std::string& error) {
    safe_file_abandon(file);
    file.target = target;
    std::string folder, name;
    split_path(target, folder, name);
    // A short part of the name keeps the temporary recognisable and far under the name limit,
    // so a target of the longest allowed name still has room beside it.
    // The mark and the owner's process id let a later run tell a temporary that a killed run
    // left behind (see remove_stale_temporaries).
    std::string stem = ".";
    stem.append(name, 0, 32);
    stem += temp_mark;
    stem += std::to_string(getpid());
    stem += '-';

    if (name.empty()) {
        error = cannot_write(target, EISDIR);
        return false;
    }
    if (const std::string unfit = unfit_target(target); !unfit.empty()) {
        error = cannot_write(target, unfit);
        return false;
    }
    // The old file's permissions, never its set-id or sticky bits, and never those of what a
    // link points at: a link is replaced as a link, and the new file has the usual mode.
    struct stat old {};
    const bool replacing = lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    int failure = EEXIST;
    for (int attempt = 0; attempt < 100 && failure == EEXIST; ++attempt) {
        file.temp_path = folder + stem + random_letters();
        file.fd = open(file.temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       0666);
        failure = file.fd >= 0 ? 0 : errno;
    }
    if (failure != 0) {
        file.temp_path.clear();
        error = cannot_write(target, failure);
        return false;
    }
    if (replacing && fchmod(file.fd, old.st_mode & 0777) != 0) {
        error = cannot_write(target, errno);
        safe_file_abandon(file);
        return false;
    }
    return true;
}

bool safe_file_write(SafeFile& file, const void* data, size_t size, std::string& error) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t done = write(file.fd, bytes, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            error = cannot_write(file.target, done < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

namespace {

// The new name itself is durable once the folder is synced; a folder that cannot be opened or
// synced leaves the file whole all the same.
void sync_folder_of(const std::string& path) {
    std::string folder, name;
    split_path(path, folder, name);
    const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

// Gives the temporary the name `to` unless that name is taken: 0, or the errno. Where the file
// system cannot rename without replacing, a hard link does the same, and the temporary's own
// name goes after it.
int take_free_name(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
#endif
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    unlink(from.c_str());
    return 0;
}

// fsync and close the temporary; false with the reason, and the temporary removed.
bool close_for_commit(SafeFile& file, const std::string& target, std::string& error) {
    int failure = file.fd < 0 ? EBADF : 0;
    if (file.fd >= 0) sync_and_close(file.fd, failure);
    if (failure == 0) return true;
    error = cannot_write(target, failure);
    safe_file_abandon(file);
    return false;
}

}  // namespace

bool safe_file_commit(SafeFile& file, std::string& error) {
    if (!close_for_commit(file, file.target, error)) return false;
    // What stood at the target was checked at the start, which may be long ago (a recording).
    if (const std::string unfit = unfit_target(file.target); !unfit.empty()) {
        error = cannot_write(file.target, unfit);
        safe_file_abandon(file);
        return false;
    }
    if (std::rename(file.temp_path.c_str(), file.target.c_str()) != 0) {
        error = cannot_write(file.target, errno);
        safe_file_abandon(file);
        return false;
    }
    file.temp_path.clear();
    sync_folder_of(file.target);
    return true;
}

bool safe_file_commit_new(SafeFile& file, const std::function<std::string(int)>& name_of, int tries,
                          std::string& chosen, std::string& error) {
    chosen = name_of(1);
    if (!close_for_commit(file, chosen, error)) return false;
    for (int number = 1; number <= tries; ++number) {
        chosen = name_of(number);
        const int failure = take_free_name(file.temp_path, chosen);
        if (failure == 0) {
            file.temp_path.clear();
            sync_folder_of(chosen);
            return true;
        }
        // Only a name taken is worth another try; anything else would fail for every name.
        if (failure != EEXIST || number == tries) {
            error = cannot_write(chosen, failure);
            safe_file_abandon(file);
            return false;
        }
    }
    error = cannot_write(chosen, EEXIST);
    safe_file_abandon(file);
    return false;
}

void safe_file_abandon(SafeFile& file) {
    if (file.fd >= 0) {
        close(file.fd);
        file.fd = -1;
    }
    if (!file.temp_path.empty()) {
        unlink(file.temp_path.c_str());
        file.temp_path.clear();
    }
}

void remove_stale_temporaries(const std::string& folder) {
    const std::string dir_path = folder.empty() ? "." : folder;
    DIR* dir = opendir(dir_path.c_str());
    if (dir == nullptr) return;
    const time_t day_ago = time(nullptr) - 24 * 60 * 60;
    while (const dirent* entry = readdir(dir)) {
        const long owner = temp_owner(entry->d_name);
        if (owner <= 0 || owner == getpid()) continue;
        const std::string path =
            (dir_path.back() == '/' ? dir_path : dir_path + "/") + entry->d_name;
        struct stat seen {};
        // Only our own plain files, untouched for a day, of a process that is gone.
        if (lstat(path.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode) || seen.st_uid != geteuid() ||
            seen.st_mtime > day_ago) {
            continue;
        }
        if (kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH) continue;
        unlink(path.c_str());
    }
    closedir(dir);
}

// Starts the writeback only; the sync at the end waits for it.
void safe_file_start_writeback(SafeFile& file, uint64_t offset, uint64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
    sync_file_range(file.fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                    SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
    (void)offset;
    (void)length;
#endif
}

}  // namespace zandrel

#include "base/safe_file.h"

#include "base/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace zandrel {

namespace {

std::string cannot_write(const std::string& target, int error_number) {
    std::string text = "cannot write ";
    text += quoted_path(target);
    text += ": ";
    text += std::strerror(error_number != 0 ? error_number : EIO);
    return text;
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
    std::string stem = ".";
    stem.append(name, 0, 32);
    stem += '.';

    struct stat old {};
    const bool replacing = stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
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
    if (replacing && fchmod(file.fd, old.st_mode & 07777) != 0) {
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

bool safe_file_commit(SafeFile& file, std::string& error) {
    if (file.fd < 0) {
        error = cannot_write(file.target, EBADF);
        safe_file_abandon(file);
        return false;
    }
    int failure = 0;
    if (sync_and_close(file.fd, failure) &&
        std::rename(file.temp_path.c_str(), file.target.c_str()) != 0)
        failure = errno;
    if (failure != 0) {
        error = cannot_write(file.target, failure);
        safe_file_abandon(file);
        return false;
    }
    file.temp_path.clear();
    // The new name itself is durable once the folder is synced; a folder that cannot be
    // opened or synced leaves the file whole all the same.
    std::string folder, name;
    split_path(file.target, folder, name);
    const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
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

bool write_file_safely(const std::string& target, const void* data, size_t size,
                       std::string& error) {
    SafeFile file;
    if (!safe_file_begin(target, file, error)) return false;
    if (!safe_file_write(file, data, size, error)) {
        safe_file_abandon(file);
        return false;
    }
    return safe_file_commit(file, error);
}

}  // namespace zandrel

// The safe writer's calls on POSIX: everything relative to the folder's descriptor.
#include "os/file_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "os/posix/flavour.h"

namespace zandrel {

namespace {

int folder_of(const SafeFile& file) {
    return static_cast<int>(file.folder);
}

EntryKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::regular;
    if (S_ISLNK(mode)) return EntryKind::link;
    if (S_ISDIR(mode)) return EntryKind::folder;
    if (S_ISCHR(mode)) return EntryKind::char_device;
    if (S_ISBLK(mode)) return EntryKind::block_device;
    if (S_ISFIFO(mode)) return EntryKind::fifo;
    if (S_ISSOCK(mode)) return EntryKind::socket;
    return EntryKind::other;
}

}  // namespace

const char* path_separators() {
    return "/";
}

int open_folder(const std::string& path, SafeFile& file) {
    close_folder(file);
    const char* name = path.empty() ? "." : path.c_str();
    int fd = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
    // A folder that may be written in but not listed is still a folder to write in.
    if (fd < 0 && errno == EACCES) fd = open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    if (fd < 0) return errno;
    file.folder = fd;
    return 0;
}

void close_folder(SafeFile& file) {
    if (file.folder >= 0) close(folder_of(file));
    file.folder = -1;
}

int look_at(const SafeFile& file, const std::string& name, EntryFacts& facts) {
    facts = EntryFacts{};
    struct stat seen {};
    if (fstatat(folder_of(file), name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    facts.kind = kind_of(seen.st_mode);
    facts.mode = seen.st_mode & 0777;
    facts.owned = true;
    facts.owner = seen.st_uid;
    facts.group = seen.st_gid;
    facts.modified_s = seen.st_mtime;
    return 0;
}

int create_new(SafeFile& file, const std::string& name) {
    file.fd = openat(folder_of(file), name.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return file.fd >= 0 ? 0 : errno;
}

int write_some(SafeFile& file, const void* data, size_t size, size_t& done) {
    const ssize_t n = write(file.fd, data, size);
    done = n > 0 ? static_cast<size_t>(n) : 0;
    return n < 0 ? errno : 0;
}

int cut_file(SafeFile& file, uint64_t length) {
    const auto at = static_cast<off_t>(length);
    if (ftruncate(file.fd, at) != 0 || lseek(file.fd, at, SEEK_SET) != at) return errno;
    return 0;
}

int sync_and_close(SafeFile& file) {
    int failure = fsync(file.fd) != 0 ? errno : 0;
    if (close(file.fd) != 0 && failure == 0) failure = errno;
    file.fd = -1;
    return failure;
}

namespace {

// A flush in a child process of its own: a process stuck in one, waiting for a slow disk,
// cannot be ended until the disk is done, and this one is to end in time. The child's id, or
// -1 with errno.
pid_t flush_in_child(int fd) {
    const pid_t child = fork();
    if (child == 0) _exit(fsync(fd) == 0 ? 0 : (errno & 0x7f) != 0 ? errno & 0x7f : EIO);
    return child;
}

// Waits at most within_ns for that flush: 0, its failure, or ETIMEDOUT (it goes on alone).
int flush_done_within(pid_t child, int64_t within_ns) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t start_ns = now.tv_sec * int64_t{1'000'000'000} + now.tv_nsec;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : EIO;
        if (done < 0 && errno != EINTR) return errno;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec * int64_t{1'000'000'000} + now.tv_nsec - start_ns >= within_ns)
            return ETIMEDOUT;
        const timespec pause{0, 1'000'000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace

int sync_and_close_within(SafeFile& file, int64_t within_ns) {
    // No process for the flush (fork refused) leaves it to the system, as a late one does.
    const pid_t child = flush_in_child(file.fd);
    close_file(file);
    return child < 0 ? ETIMEDOUT : flush_done_within(child, within_ns);
}

void close_file(SafeFile& file) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
}

int keep_owner_and_extras(SafeFile& file, const EntryFacts& old, std::string& why) {
    struct stat made {};
    if (fstat(file.fd, &made) != 0) {
        why = "its new file cannot be looked at";
        return errno;
    }
    // The group first: a file of the caller's own may belong to another group of theirs.
    if ((made.st_uid != old.owner || made.st_gid != old.group) &&
        fchown(file.fd, static_cast<uid_t>(old.owner), static_cast<gid_t>(old.group)) != 0) {
        why = made.st_uid != old.owner ? "its owner and group cannot be kept"
                                       : "its group cannot be kept";
        return errno;
    }
    if (fchmod(file.fd, static_cast<mode_t>(old.mode)) != 0) {
        why = "its permissions cannot be kept";
        return errno;
    }
    return copy_attributes(folder_of(file), file.name, file.fd, why);
}

uint64_t own_user() {
    return geteuid();
}

bool is_superuser() {
    return geteuid() == 0;
}

int rename_over(const SafeFile& file, const std::string& from, const std::string& to) {
    return renameat(folder_of(file), from.c_str(), folder_of(file), to.c_str()) == 0 ? 0 : errno;
}

int rename_new(const SafeFile& file, const std::string& from, const std::string& to) {
    return rename_without_replacing(folder_of(file), from.c_str(), to.c_str());
}

int remove_name(const SafeFile& file, const std::string& name) {
    return unlinkat(folder_of(file), name.c_str(), 0) == 0 ? 0 : errno;
}

// A folder that cannot be synced leaves the file whole all the same. In a hurry its flush
// waits only until the file's time is up, as the file's own does: the file is in place by
// then, and a process stuck in the flush could not end in time.
void sync_folder(const SafeFile& file) {
    if (file.sync_by_ns == INT64_MAX) {
        fsync(folder_of(file));
        return;
    }
    const int64_t left_ns =
        file.sync_by_ns - std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    if (left_ns <= 0) return;
    if (const pid_t child = flush_in_child(folder_of(file)); child > 0)
        flush_done_within(child, left_ns);
}

std::vector<std::string> folder_names(const SafeFile& file) {
    std::vector<std::string> names;
    const int fd = openat(folder_of(file), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return names;
    }
    while (const dirent* entry = readdir(dir))
        names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

// A write lock on the whole temporary, for as long as it is open: a record lock dies with its
// process, so no id that was given again can pass for a writer.
void hold_temporary(SafeFile& file) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    fcntl(file.fd, F_SETLK, &lock);
}

bool temporary_held(const SafeFile& file, const std::string& name) {
    const int fd =
        openat(folder_of(file), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    const bool held = fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    close(fd);
    return held;
}

long own_process_id() {
    return getpid();
}

bool process_running(long pid) {
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

bool random_bytes(unsigned char* bytes, size_t count) {
    return getentropy(bytes, count) == 0;
}

void hold_stop_signals(bool held) {
    static thread_local sigset_t before;
    static thread_local int depth = 0;
    if (held && depth++ == 0) {
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGTERM);
        sigaddset(&stops, SIGINT);
        sigaddset(&stops, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &stops, &before);
    } else if (!held && depth > 0 && --depth == 0) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
}

void start_writeback(SafeFile& file, uint64_t offset, uint64_t length) {
    start_writeback_of(file.fd, static_cast<off_t>(offset), static_cast<off_t>(length));
}

bool folder_free_space(const SafeFile& file, uint64_t& free_bytes, uint64_t& total_bytes) {
    struct statvfs fs {};
    if (fstatvfs(file.fd >= 0 ? file.fd : folder_of(file), &fs) != 0) return false;
    free_bytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    total_bytes = static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize;
    return true;
}

std::string failure_text(int failure) {
    return std::strerror(failure != 0 ? failure : EIO);
}

}  // namespace zandrel

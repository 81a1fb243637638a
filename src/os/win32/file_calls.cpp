// The safe writer's calls on Windows. Win32 has no calls relative to a folder, so names are
// the folder's path and the name; the folder's handle, held without FILE_SHARE_DELETE, keeps
// it from being moved or removed meanwhile instead. The temporary is opened so that no other
// may write it (_SH_DENYWR): what tells a live writer's temporary from a killed one's.
#include "os/file_calls.h"

#include <windows.h>

#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "base/wide_text.h"
#include "os/win32/device_names.h"
#include "os/win32/misreported.h"

namespace zandrel {

namespace {

std::wstring path_of(const SafeFile& file, const std::string& name) {
    return wide_text(file.folder_path + name);
}

// The nearest errno of a system error code.
int failure_of(DWORD code) {
    switch (code) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        default:
            return EIO;
    }
}

// A failure on name, in the system's words unless they are wrong for it.
int failure_at(const SafeFile& file, const std::string& name, int failure) {
    const int what = misreported(path_of(file, name));
    return what != 0 ? what : failure;
}

HANDLE handle_of(const SafeFile& file) {
    return reinterpret_cast<HANDLE>(file.folder);
}

}  // namespace

const char* path_separators() {
    return "/\\:";
}

int open_folder(const std::string& path, SafeFile& file) {
    close_folder(file);
    const HANDLE folder = CreateFileW(path.empty() ? L"." : wide_text(path).c_str(),
                                      FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return failure_of(GetLastError());
    file.folder = reinterpret_cast<intptr_t>(folder);
    return 0;
}

void close_folder(SafeFile& file) {
    if (file.folder != -1) CloseHandle(handle_of(file));
    file.folder = -1;
}

int look_at(const SafeFile& file, const std::string& name, EntryFacts& facts) {
    facts = EntryFacts{};
    // A device's name (NUL.gif) is the device in any folder: a move onto it would fail only
    // after the whole recording.
    if (!reserved_device(name).empty()) {
        facts.kind = EntryKind::char_device;
        return 0;
    }
    WIN32_FILE_ATTRIBUTE_DATA seen{};
    if (!GetFileAttributesExW(path_of(file, name).c_str(), GetFileExInfoStandard, &seen)) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND && misreported(path_of(file, name)) == 0) return 0;
        return failure_at(file, name, failure_of(code));
    }
    const DWORD a = seen.dwFileAttributes;
    facts.kind = (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::link
                 : (a & FILE_ATTRIBUTE_DIRECTORY) != 0   ? EntryKind::folder
                                                         : EntryKind::regular;
    facts.mode = (a & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    // 100 ns steps since 1601.
    const uint64_t written = (static_cast<uint64_t>(seen.ftLastWriteTime.dwHighDateTime) << 32) |
                             seen.ftLastWriteTime.dwLowDateTime;
    facts.modified_s = static_cast<int64_t>(written / 10'000'000) - 11'644'473'600;
    return 0;
}

int create_new(SafeFile& file, const std::string& name) {
    int fd = -1;
    const errno_t failure = _wsopen_s(&fd, path_of(file, name).c_str(),
                                      _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                      _SH_DENYWR, _S_IREAD | _S_IWRITE);
    file.fd = failure == 0 ? fd : -1;
    return failure == 0 || failure == EEXIST ? failure : failure_at(file, name, failure);
}

int write_some(SafeFile& file, const void* data, size_t size, size_t& done) {
    const unsigned chunk = static_cast<unsigned>(std::min<size_t>(size, 1u << 30));
    const int n = _write(file.fd, data, chunk);
    done = n > 0 ? static_cast<size_t>(n) : 0;
    return n < 0 ? errno : 0;
}

int cut_file(SafeFile& file, uint64_t length) {
    const auto at = static_cast<long long>(length);
    if (const errno_t failure = _chsize_s(file.fd, at); failure != 0) return failure;
    return _lseeki64(file.fd, at, SEEK_SET) == at ? 0 : errno;
}

// _commit is FlushFileBuffers.
int sync_and_close(SafeFile& file) {
    int failure = _commit(file.fd) != 0 ? errno : 0;
    if (_close(file.fd) != 0 && failure == 0) failure = errno;
    file.fd = -1;
    return failure;
}

// Windows ends a process whatever its threads wait for.
int sync_and_close_within(SafeFile& file, int64_t) {
    return sync_and_close(file);
}

void close_file(SafeFile& file) {
    if (file.fd >= 0) _close(file.fd);
    file.fd = -1;
}

// Files there have no owner of this kind, and the new file has the usual rights.
int keep_owner_and_extras(SafeFile&, const EntryFacts&, std::string&) {
    return 0;
}

uint64_t own_user() {
    return 0;
}

bool is_superuser() {
    return false;
}

int rename_over(const SafeFile& file, const std::string& from, const std::string& to) {
    if (MoveFileExW(path_of(file, from).c_str(), path_of(file, to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return failure_at(file, to, failure_of(GetLastError()));
}

// Without MOVEFILE_REPLACE_EXISTING the move never replaces.
int rename_new(const SafeFile& file, const std::string& from, const std::string& to) {
    if (MoveFileExW(path_of(file, from).c_str(), path_of(file, to).c_str(), MOVEFILE_WRITE_THROUGH))
        return 0;
    const int failure = failure_of(GetLastError());
    return failure == EEXIST ? failure : failure_at(file, to, failure);
}

int remove_name(const SafeFile& file, const std::string& name) {
    return DeleteFileW(path_of(file, name).c_str()) ? 0 : failure_of(GetLastError());
}

// MOVEFILE_WRITE_THROUGH has made the new name durable.
void sync_folder(const SafeFile&) {}

std::vector<std::string> folder_names(const SafeFile& file) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(path_of(file, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(utf8_text(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// Held from its creation: no other may open it for writing while it is open (_SH_DENYWR).
void hold_temporary(SafeFile&) {}

bool temporary_held(const SafeFile& file, const std::string& name) {
    int fd = -1;
    if (_wsopen_s(&fd, path_of(file, name).c_str(), _O_WRONLY | _O_BINARY, _SH_DENYNO, 0) != 0)
        return errno == EACCES;
    _close(fd);
    return false;
}

long own_process_id() {
    return static_cast<long>(GetCurrentProcessId());
}

bool process_running(long pid) {
    const HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

bool random_bytes(unsigned char* bytes, size_t count) {
    return BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(count),
                           BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

// A console's Ctrl+C ends the process in a thread of its own; nothing to hold here.
void hold_stop_signals(bool) {}

// The system writes back on its own; there is no call to start it early.
void start_writeback(SafeFile&, uint64_t, uint64_t) {}

bool folder_free_space(const SafeFile& file, uint64_t& free_bytes, uint64_t& total_bytes) {
    ULARGE_INTEGER available{}, total{};
    if (!GetDiskFreeSpaceExW(file.folder_path.empty() ? L"." : wide_text(file.folder_path).c_str(),
                             &available, &total, nullptr))
        return false;
    free_bytes = available.QuadPart;
    total_bytes = total.QuadPart;
    return true;
}

std::string failure_text(int failure) {
    return std::strerror(failure != 0 ? failure : EIO);
}

}  // namespace zandrel

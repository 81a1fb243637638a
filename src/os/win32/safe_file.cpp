// The safe writer on Windows: the same dance as on POSIX with the system's own calls. The
// temporary is created new (_O_EXCL, so no earlier file or link is reused), binary, written,
// flushed to the disk (FlushFileBuffers through _commit) and moved over the target with
// MoveFileExW, which unlike rename replaces a file that exists.
#include "base/safe_file.h"

#include "base/text.h"
#include "base/wide_text.h"
#include "os/win32/device_names.h"

#include <windows.h>

#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "os/win32/misreported.h"

namespace zandrel {

namespace {

std::string cannot_write(const std::string& target, const std::string& reason) {
    return "cannot write " + quoted_path(target) + ": " + reason;
}

std::string cannot_write(const std::string& target, int error_number) {
    return cannot_write(target, std::string(std::strerror(error_number != 0 ? error_number : EIO)));
}

// The system's own words for a failed call, on one line.
std::string system_reason(DWORD code) {
    wchar_t text[256] = {};
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, text, 256, nullptr);
    std::string reason = utf8_text(std::wstring_view(text, n));
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.'))
        reason.pop_back();
    if (reason.empty()) reason = "system error " + std::to_string(code);
    return reason;
}

// Paths are UTF-8; the wide calls take them whole.
std::wstring wide(const std::string& path) {
    return wide_text(path);
}

// A move onto the target that failed, in the system's words unless they are wrong for it.
std::string cannot_move(const std::string& target, DWORD code) {
    const int what = misreported(wide(target));
    return what != 0 ? cannot_write(target, what) : cannot_write(target, system_reason(code));
}

void split_path(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.find_last_of("/\\:");
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Twelve letters and digits from the system's random source; a clock-mixed counter stands in
// where that fails, since _O_EXCL, not the name, is what keeps the file ours.
std::string random_letters() {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[12];
    if (BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
        static unsigned counter = 0;
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        uint64_t seed = static_cast<uint64_t>(GetCurrentProcessId()) * 2654435761u +
                        static_cast<uint64_t>(now.QuadPart) + ++counter * 40503u;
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

}  // namespace

bool safe_file_begin(const std::string& target, SafeFile& file, std::string& error) {
    safe_file_abandon(file);
    file.target = target;
    // The move at the end would fail on a device's name (NUL.gif), after a whole recording.
    if (const std::string_view device = reserved_device(target); !device.empty()) {
        error = cannot_write(target,
                             std::string(device) + " is a device of Windows, not a regular file");
        return false;
    }
    std::string folder, name;
    split_path(target, folder, name);
    std::string stem = ".";
    stem.append(name, 0, 32);
    stem += '.';
    int failure = EEXIST;
    for (int attempt = 0; attempt < 100 && failure == EEXIST; ++attempt) {
        file.temp_path = folder + stem + random_letters();
        file.fd =
            _wopen(wide(file.temp_path).c_str(),
                   _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        failure = file.fd >= 0 ? 0 : errno;
    }
    if (failure != 0) {
        file.temp_path.clear();
        error = cannot_write(target, failure);
        return false;
    }
    return true;
}

bool safe_file_write(SafeFile& file, const void* data, size_t size, std::string& error) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const unsigned chunk = static_cast<unsigned>(std::min<size_t>(size, 1u << 30));
        const int done = _write(file.fd, bytes, chunk);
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
    if (_commit(file.fd) != 0) failure = errno;
    if (_close(file.fd) != 0 && failure == 0) failure = errno;
    file.fd = -1;
    if (failure != 0) {
        error = cannot_write(file.target, failure);
        safe_file_abandon(file);
        return false;
    }
    if (!MoveFileExW(wide(file.temp_path).c_str(), wide(file.target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = cannot_move(file.target, GetLastError());
        safe_file_abandon(file);
        return false;
    }
    file.temp_path.clear();
    return true;
}

bool safe_file_commit_new(SafeFile& file, const std::function<std::string(int)>& name_of, int tries,
                          std::string& chosen, std::string& error) {
    chosen = name_of(1);
    int failure = file.fd < 0 ? EBADF : 0;
    if (file.fd >= 0) {
        if (_commit(file.fd) != 0) failure = errno;
        if (_close(file.fd) != 0 && failure == 0) failure = errno;
        file.fd = -1;
    }
    if (failure != 0) {
        error = cannot_write(chosen, failure);
        safe_file_abandon(file);
        return false;
    }
    // Without MOVEFILE_REPLACE_EXISTING the move never replaces: a name taken is skipped.
    for (int number = 1; number <= tries; ++number) {
        chosen = name_of(number);
        if (MoveFileExW(wide(file.temp_path).c_str(), wide(chosen).c_str(),
                        MOVEFILE_WRITE_THROUGH)) {
            file.temp_path.clear();
            return true;
        }
        const DWORD code = GetLastError();
        if ((code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) || number == tries) {
            error = cannot_move(chosen, code);
            safe_file_abandon(file);
            return false;
        }
    }
    safe_file_abandon(file);
    return false;
}

// Windows removes nothing here: a temporary there carries no owner's process id to check.
void remove_stale_temporaries(const std::string&) {}

void safe_file_abandon(SafeFile& file) {
    if (file.fd >= 0) {
        _close(file.fd);
        file.fd = -1;
    }
    if (!file.temp_path.empty()) {
        DeleteFileW(wide(file.temp_path).c_str());
        file.temp_path.clear();
    }
}

// The system writes back on its own; there is no call to start it early.
void safe_file_start_writeback(SafeFile&, uint64_t, uint64_t) {}

}  // namespace zandrel

// Windows has no user ids and no XScreenSaver: every file counts as the caller's, and no
// settings dialog of the daemon runs. A link (a reparse point) is read as on POSIX.
#include "base/home_file.h"

#include <windows.h>

#include <algorithm>
#include <system_error>

#include "base/wide_text.h"

namespace zandrel {

namespace {

// The one id given for the caller and for every file, so comparing an owner with the acting user
// always matches.
constexpr uint32_t the_user = 1;

std::string system_reason(DWORD code) {
    return std::system_category().message(static_cast<int>(code));
}

HANDLE open_for(const std::string& path, DWORD access, bool follow_link) {
    // Without FILE_FLAG_BACKUP_SEMANTICS CreateFileW refuses a folder, and read_home_file could
    // not tell one from a denied file. FILE_FLAG_OPEN_REPARSE_POINT opens the link itself, not its
    // target.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return CreateFileW(wide_text(path).c_str(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
}

// The volume's serial number and the file index tell which file it is; size and last write time
// tell whether it has changed.
FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
    const uint64_t written =
        (uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
    return {true, info.dwVolumeSerialNumber,
            (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
            (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
            static_cast<int64_t>(written * 100)};
}

}  // namespace

// Opens once, then checks and reads through the same handle, so a path replaced meanwhile can't
// swap the file between check and read. The text is whole only when the result is HomeRead::text;
// why is set for failed and not_regular alone.
HomeRead read_home_file(const std::string& path, size_t limit, bool follow_link,
                        std::optional<uint32_t>, HomeFile& file, std::string& why) {
    const HANDLE handle = open_for(path, GENERIC_READ, follow_link);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return HomeRead::missing;
        why = system_reason(code);
        return HomeRead::failed;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    HomeRead result = HomeRead::text;
    if (!GetFileInformationByHandle(handle, &info)) {
        why = system_reason(GetLastError());
        result = HomeRead::failed;
    } else if (!follow_link && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // Tested before the folder case, since a link to a folder carries both attributes.
        result = HomeRead::link;
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        why = "a folder";
        result = HomeRead::not_regular;
    } else if (GetFileType(handle) != FILE_TYPE_DISK) {
        why = "not a regular file";
        result = HomeRead::not_regular;
    } else if (((uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow) > limit) {
        result = HomeRead::too_large;
    }
    file.text.clear();
    char buffer[65536];
    // The size checked above may be out of date if the file grows, so the loop counts for itself
    // and asks for one byte past the limit. With a limit of 100, a file grown to 150 yields 101
    // bytes and is too large; one of exactly 100 yields 100, then 0, and passes.
    while (result == HomeRead::text && file.text.size() <= limit) {
        const DWORD want =
            static_cast<DWORD>(std::min(sizeof buffer, limit + 1 - file.text.size()));
        DWORD got = 0;
        if (!ReadFile(handle, buffer, want, &got, nullptr)) {
            why = system_reason(GetLastError());
            result = HomeRead::failed;
        } else if (got == 0) {
            break;
        } else {
            file.text.append(buffer, got);
        }
    }
    if (result == HomeRead::text && file.text.size() > limit) result = HomeRead::too_large;
    CloseHandle(handle);
    file.identity = identity_of(info);
    file.owner = the_user;
    file.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0644;
    return result;
}

FileIdentity identity_at(const std::string& path) {
    // Access 0 is enough to query a file's information, even where reading it is denied. A link is
    // not followed, so the identity is the link's own.
    const HANDLE handle = open_for(path, 0, false);
    if (handle == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return known ? identity_of(info) : FileIdentity{};
}

std::optional<std::string> real_path(const std::string& path, std::string& why) {
    const HANDLE handle = open_for(path, 0, true);
    if (handle == INVALID_HANDLE_VALUE) {
        why = system_reason(GetLastError());
        return std::nullopt;
    }
    wchar_t text[32768];
    const DWORD n = GetFinalPathNameByHandleW(handle, text, 32768, VOLUME_NAME_DOS);
    // Taken before CloseHandle, which may change the last error.
    const DWORD code = GetLastError();
    CloseHandle(handle);
    // On success n is the length without the closing null, so below 32768; a larger n is the size
    // the buffer would have needed.
    if (n == 0 || n >= 32768) {
        why = system_reason(code);
        return std::nullopt;
    }
    std::wstring result(text, n);
    if (result.rfind(L"\\\\?\\", 0) == 0) result.erase(0, 4);
    return utf8_text(result);
}

uint32_t acting_user() {
    return the_user;
}

// The attributes are asked for only to learn whether the path can be seen; if not, there is no
// owner to give.
std::optional<uint32_t> owner_of(const std::string& path) {
    if (GetFileAttributesW(wide_text(path).c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return the_user;
}

std::string user_name(uint32_t user) {
    return "user " + std::to_string(user);
}

std::vector<long> processes_running(const std::vector<std::string>&, uint32_t) {
    return {};
}

}  // namespace zandrel

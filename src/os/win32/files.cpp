/*
 * Opens files for reading and answers questions about a path from its attributes alone, with no
 * state kept between calls.
 */
#include "base/files.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/wide_text.h"
#include "os/win32/misreported.h"

namespace zandrel {

std::string open_for_reading(const std::string& path, std::ifstream& in) {
    // Cleared first so that an earlier call's errno can't pass for this open's reason; still 0
    // afterwards gives "cannot open".
    errno = 0;
    const std::wstring wide = wide_text(path);
    in.open(wide.c_str(), std::ios::binary);
    if (in.is_open()) return {};
    const int failure = errno;
    if (const int what = misreported(wide); what != 0) return std::strerror(what);
    return failure != 0 ? std::strerror(failure) : "cannot open";
}

bool path_taken(const std::string& path) {
    if (GetFileAttributesW(wide_text(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    // Only the two "not found" errors prove the path free; a path that can't be looked at, say for
    // access denied, counts as taken.
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

int folder_unusable(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wide_text(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return ENOENT;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
    return 0;
}

}  // namespace zandrel

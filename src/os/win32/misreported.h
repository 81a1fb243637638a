// What Windows says wrongly of a name it could not take, said as it happened: a folder where a
// file was to be read or written (Windows: access denied, permission denied) is EISDIR, and a
// name with a part longer than the 255 characters a file system here holds (Windows: not
// found) is ENAMETOOLONG. 0 where Windows' own reason stands.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace zandrel {

inline int misreported(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EISDIR : 0;
    if (GetLastError() == ERROR_FILENAME_EXCED_RANGE) return ENAMETOOLONG;
    size_t part = 0, longest = 0;
    for (const wchar_t c : path) {
        part = c == L'\\' || c == L'/' ? 0 : part + 1;
        longest = std::max(longest, part);
    }
    return longest > 255 ? ENAMETOOLONG : 0;
}

}  // namespace zandrel

// Text at the Windows calls. The program holds every name as UTF-8, on Windows as everywhere;
// the wide (UTF-16) calls of Windows are given them converted here, at the call, and what
// they hand back comes in the same way. No call of the ANSI code page is made: it would turn
// a name outside it into question marks, or a full-width 5 into a 5. Implemented in
// os/win32/; only the Windows files use it.
#pragma once

#include <string>
#include <string_view>

namespace zandrel {

// A byte that is no part of a UTF-8 character becomes U+FFFD, as Windows converts.
std::wstring wide_text(std::string_view utf8);
std::string utf8_text(std::wstring_view wide);

}  // namespace zandrel

// The names Windows keeps for its devices: a file named so, in any folder, is the device.
#pragma once

#include <string_view>

namespace zandrel {

// The device a path's last part names (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, COM and
// LPT with a superscript 1, 2 or 3, CONIN$, CONOUT$), in any case, before any extension
// (NUL.gif and nul.tar.gz are NUL) and with the blanks Windows drops before it; empty when it
// names none.
std::string_view reserved_device(std::string_view path);

}  // namespace zandrel

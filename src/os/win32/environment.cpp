// The desktop's variables. No daemon hands a window over here: the Windows saver is given its
// window on its own command line (/p HWND). HOME is narrowed as the C library narrows every
// name on this side.
#include <cstdlib>

#include "base/system.h"

namespace zandrel {

DesktopEnvironment desktop_environment() {
    DesktopEnvironment environment;
    if (const char* home = std::getenv("HOME")) environment.home = home;
    return environment;
}

}  // namespace zandrel

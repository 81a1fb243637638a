// The desktop's variables. Windows has neither: no daemon hands a window over here (the
// Windows saver is given its window on its own command line, /p HWND), and no XScreenSaver
// reads a list in the home folder.
#include "base/system.h"

namespace zandrel {

DesktopEnvironment desktop_environment() {
    return DesktopEnvironment{};
}

}  // namespace zandrel

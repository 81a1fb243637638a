// The desktops here start savers with the ordinary command line: XScreenSaver and xsecurelock
// with --root, an idle daemon with --saver.
#include "desktop/saver_command.h"

namespace zandrel {

std::optional<int> take_desktop_saver_command(std::vector<std::string>&) {
    return std::nullopt;
}

}  // namespace zandrel

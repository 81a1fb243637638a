// The desktop's variables, as the environment holds them (UTF-8, as names are here).
#include <cstdlib>

#include "base/system.h"

namespace zandrel {

namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace

DesktopEnvironment desktop_environment() {
    return DesktopEnvironment{variable("HOME"), variable("XSCREENSAVER_WINDOW")};
}

}  // namespace zandrel

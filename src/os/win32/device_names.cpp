/*
 * Reduces a path to the bare stem of its last part and looks that up in a fixed table of
 * upper-case names.
 */
#include "os/win32/device_names.h"

#include <cctype>

namespace zandrel {

namespace {

// Upper case as Windows compares these names: the ASCII letters only.
bool same_name(std::string_view name, std::string_view device) {
    if (name.size() != device.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        // Only the caller's side is raised, so table entries must be upper case. The casts keep
        // UTF-8 bytes from reaching toupper as negative values.
        if (std::toupper(static_cast<unsigned char>(name[i])) !=
            static_cast<unsigned char>(device[i]))
            return false;
    }
    return true;
}

}  // namespace

std::string_view reserved_device(std::string_view path) {
    // A colon separates too: "C:nul" leaves "nul".
    const size_t slash = path.find_last_of("/\\:");
    std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Cut at the first dot, then trim: "aux .txt" gives "aux ", then "aux". Without a dot, npos
    // keeps the whole name.
    base = base.substr(0, base.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    // The superscripts in UTF-8, as the names reach here.
    static constexpr std::string_view devices[] = {
        "CON",  "PRN",         "AUX",         "NUL",         "CONIN$",      "CONOUT$", "COM0",
        "COM1", "COM2",        "COM3",        "COM4",        "COM5",        "COM6",    "COM7",
        "COM8", "COM9",        "COM\xC2\xB9", "COM\xC2\xB2", "COM\xC2\xB3", "LPT0",    "LPT1",
        "LPT2", "LPT3",        "LPT4",        "LPT5",        "LPT6",        "LPT7",    "LPT8",
        "LPT9", "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3",
    };
    for (const std::string_view device : devices) {
        // The view is of the static table, so it outlives the path.
        if (same_name(base, device)) return device;
    }
    return {};
}

}  // namespace zandrel

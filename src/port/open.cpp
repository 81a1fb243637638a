/*
 * Checks the settings a backend's open was given and writes error text into the caller's buffer.
 */
#include "port/open.h"

#include <cstdio>

namespace zandrel::port {

void set_error(char* error, size_t error_size, std::string_view text) {
    if (error == nullptr || error_size == 0) return;
    // The precision bounds the read, as a string_view need not end in a null.
    std::snprintf(error, error_size, "%.*s", static_cast<int>(text.size()), text.data());
}

bool settings_known(const zw_open_settings* settings, int* failure, char* error,
                    size_t error_size) {
    if (failure != nullptr) *failure = ZW_OPEN_NO_DISPLAY;
    // A larger size passes too.
    if (settings != nullptr && settings->size >= sizeof(zw_open_settings)) return true;
    set_error(error, error_size, "the window was given settings of another version");
    return false;
}

}  // namespace zandrel::port

// What every backend's open starts with: the settings checked, the failure a machine without
// a display gives until the backend knows better, and the backend's own record made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

#include "port/window_table.h"

namespace zandrel::port {

inline constexpr uint64_t ns_per_second = 1'000'000'000;

// The reason open gives, one line, cut to fit error (which may be nullptr).
void set_error(char* error, size_t error_size, std::string_view text);

// Sets *failure (which may be nullptr) to ZW_OPEN_NO_DISPLAY; false, with the error, for
// settings of another version of the table.
bool settings_known(const zw_open_settings* settings, int* failure, char* error, size_t error_size);

// The settings checked and a new record of the backend's window: nullptr, with the error,
// when the settings are of another version or there is no memory.
template <typename Window>
Window* open_prelude(const zw_open_settings* settings, int* failure, char* error,
                     size_t error_size) {
    if (!settings_known(settings, failure, error, error_size)) return nullptr;
    auto* w = new (std::nothrow) Window;
    if (w == nullptr) set_error(error, error_size, "no memory for a window");
    return w;
}

}  // namespace zandrel::port

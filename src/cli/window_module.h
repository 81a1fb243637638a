// The window module, zandrel-window.so: SDL and the libraries it brings (X11, Wayland, sound
// servers, ...) live in it, so that the runs that never open a window (--headless, --draw,
// --help) never load them. The binary opens it only when a window is asked for and looks up
// its table. It is looked for next to the binary's real path (the build folder), then in the
// private folder of the installed layout. The real path, with every symlink followed, so that
// a saver daemon's link to the binary finds the same module.
#pragma once

#include <string>

#include "window/window_table.h"

namespace zandrel {

inline constexpr const char* window_module_file = "zandrel-window.so";

// The window table of the module, or nullptr with a one-line reason in error.
const zw_table* load_window_module(std::string& error);

}  // namespace zandrel

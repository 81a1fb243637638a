// The window module on Linux, behind base/system.h's load_window: zandrel-window.so, where SDL
// and the libraries it brings (X11, Wayland, sound servers, ...) live, or zandrel-wayland.so,
// so that the runs that never open a window (--headless, --draw, --help) never load them. The
// binary opens one only when a window is asked for and looks up its table. It is looked for next to
// the binary's real path (the build folder), then in the private folder of the installed layout.
// The real path, with every symlink followed, so that a saver daemon's link to the binary finds the
// same module. The file is checked before the loader maps it: a truncated or corrupt module is an
// error naming it, not a bus error inside the loader.
#pragma once

#include <string>
#include <vector>

#include "port/window_table.h"

namespace zandrel {

inline constexpr const char* window_module_file = "zandrel-window.so";
// The window on Wayland, without SDL: the same table from a module of its own.
inline constexpr const char* wayland_module_file = "zandrel-wayland.so";

// The window table of the module, or nullptr with a one-line reason in error.
const zw_table* load_window_module(std::string& error, const char* file = window_module_file);

// Where the module is looked for, in order; none when the program's own path cannot be found
// (/proc hidden), since a bare name would be searched for where anyone may plant a file.
std::vector<std::string> window_module_paths(const char* file = window_module_file);

// The same from the given paths: the first that exists is the module; when none does, the
// error names them all.
const zw_table* load_window_module_from(const std::vector<std::string>& paths, std::string& error);

// True when the file is a regular file holding a shared object for this machine whose
// program headers and segments lie within it; otherwise false with the reason.
bool check_module_file(const std::string& path, std::string& reason);

}  // namespace zandrel

// The program in a real window with the real keyboard.
//
// The window host and SDL live in a module of their own, zandrel-window.so, so that the runs
// that never open a window (--headless, --draw, --help) never load SDL and the libraries it
// brings (X11, Wayland, sound servers, ...). The binary opens the module only when a window
// is asked for and calls its one entry. It looks for the module next to itself (the build
// folder), then in ../lib/zandrel/ beside the folder it is in (the installed layout:
// bin/zandrel and lib/zandrel/zandrel-window.so).
#pragma once

#include <cstddef>

#include "app/options.h"

namespace zandrel {

int run_window(const Options& options);

inline constexpr const char* window_module_file = "zandrel-window.so";
// The module's folder as seen from the binary's once installed.
inline constexpr const char* window_module_installed_dir = "../lib/zandrel";
inline constexpr const char* window_entry_name = "zandrel_window_main";

// The entry: runs the window with these options and sets *status, or returns false without
// running anything when the module was built from another version (or another Options).
using WindowEntry = bool (*)(const Options* options, size_t options_size, const char* version,
                             int* status);

}  // namespace zandrel

extern "C" bool zandrel_window_main(const zandrel::Options* options, size_t options_size,
                                    const char* version, int* status);

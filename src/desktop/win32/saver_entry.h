// The Windows side of the screen saver: whether this program runs as zandrel.scr, its
// settings file in the user's application data, and the settings dialog.
#pragma once

#include <cstdint>
#include <string>

#include "desktop/saver_command.h"

namespace zandrel::win32 {

// True when the program's file name ends in .scr.
bool running_as_saver();

// %APPDATA%\Zandrel\settings.txt (the folder made when saving).
std::string saver_settings_path();
SaverSettings load_saver_settings();
bool save_saver_settings(const SaverSettings& settings, std::string& error);

// Shows the settings dialog over the given window (0: none) and saves what OK takes. The exit
// status: 0 for OK and for Cancel, 1 when the settings could not be saved.
int run_settings_dialog(uint64_t owner);

// A message for the person at the screen, since a saver has no console.
void show_error(const std::string& text);

}  // namespace zandrel::win32

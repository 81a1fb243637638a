// The drawing console: one drawing command a line, for pictures without a window.
#pragma once

#include <iosfwd>
#include <string>

namespace zandrel {

// Runs the console file at path; returns the exit status (2 when the file cannot be read).
int run_console(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace zandrel

// The whole program on a scripted keyboard and a virtual clock, without a window.
#pragma once

#include <iosfwd>

#include <string>

#include "capture/settings.h"

namespace zandrel {

struct HeadlessSettings {
    RunSettings run;  // the recording, when there is one, is of the whole run
    std::string script_file;
};

// Runs the script; text-mode output goes to out, script errors to err.
int run_headless(const HeadlessSettings& settings, std::ostream& out, std::ostream& err);

}  // namespace zandrel

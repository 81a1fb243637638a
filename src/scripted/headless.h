// The whole program on a scripted keyboard and a virtual clock, without a window.
#pragma once

#include <cstdint>
#include <iosfwd>

#include <string>

#include "base/run.h"

namespace zandrel {

struct System;

struct HeadlessSettings {
    RunSettings run;  // the recording, when there is one, is of the whole run
    std::string script_file;
    // Its stop_requested, looked at between polls, ends the run; nullptr: nothing does.
    const System* system = nullptr;
};

// Runs the script; text-mode output goes to out, script errors to err. A stop request ends
// the run as the end of the script does, a recording included, without notes on the lines
// left over.
int run_headless(const HeadlessSettings& settings, std::ostream& out, std::ostream& err);

}  // namespace zandrel

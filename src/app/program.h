// The program as a whole: start-up and title, palette set-up, auto-cycle, main loop, farewell;
// and the one way every host runs it: a DisplayState of its own with the host installed and
// the command tail set, and whatever escapes the program turned into a status and a line.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "display/display_state.h"
#include "display/host.h"

namespace zandrel {

// Runs the program on ds, whose host and arguments are set; returns the exit status when
// the program ends (the farewell, the failure path, or a host that stops it).
int run_program(DisplayState& ds);

// A display record for one run on this host; the host must outlive it.
std::unique_ptr<DisplayState> make_display(Host& host, std::string_view arguments);

struct RunOutcome {
    int status = 0;
    std::string failure;  // why the program stopped on an error (status 1); empty otherwise
};

// Runs the program to its end on ds. Nothing escapes: a host that stops the run gives its
// status, a refusal or an error gives status 1 and its reason.
RunOutcome run_reported(DisplayState& ds);

}  // namespace zandrel

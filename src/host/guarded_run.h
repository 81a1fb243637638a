// The program run by a host that talks to a terminal: what escapes the program becomes one
// line on standard error and status 1, never an abort.
#pragma once

#include <cstdio>
#include <exception>

#include "app/program.h"

namespace zandrel {

inline int run_program_reported(DisplayState& ds) {
    try {
        return run_program(ds);
    } catch (const ServiceError& error) {
        std::fprintf(stderr, "zandrel: the program stopped: %s\n", error.what());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zandrel: %s\n", error.what());
    }
    return 1;
}

}  // namespace zandrel

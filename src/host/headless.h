// The whole program on a scripted keyboard and a virtual clock, without a window.
#pragma once

#include <iosfwd>

#include "app/options.h"

namespace zandrel {

// Runs --headless --script FILE; text-mode output goes to out, script errors to err.
int run_headless(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace zandrel

// The program on the terminal alone: the graphics mode is refused, as where no display can
// show a picture. The binary falls back to it when the window module cannot be loaded.
#pragma once

#include "app/options.h"

namespace zandrel {

// Runs the program with its text on standard output; returns its exit status.
int run_text_only(const Options& options);

}  // namespace zandrel

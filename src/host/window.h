// The program in a real window with the real keyboard.
#pragma once

#include "app/options.h"

namespace zandrel {

int run_window(const Options& options);

}  // namespace zandrel

// The main loop and its dispatch table.
#pragma once

#include "patterns/framework.h"

namespace zandrel {

// The handler the dispatch table names for a selector; nullptr for any other text.
Handler find_handler(KeyText selector);

// Reads and dispatches keys for ever; the program leaves it only by ending.
[[noreturn]] void main_loop(ProgramState& ps);

}  // namespace zandrel

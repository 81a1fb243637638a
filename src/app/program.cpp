// Placeholder until the program lands.
#include "app/program.h"

namespace zandrel {

int run_program(DisplayState&) {
    return 0;
}

}  // namespace zandrel

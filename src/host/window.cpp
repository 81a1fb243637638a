// Placeholder until the window lands.
#include "host/window.h"

namespace zandrel {

int run_window(const Options&) {
    return 0;
}

}  // namespace zandrel

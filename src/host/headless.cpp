// Placeholder until the scripted run lands.
#include "host/headless.h"

namespace zandrel {

int run_headless(const Options&, std::ostream&, std::ostream&) {
    return 0;
}

}  // namespace zandrel

// Placeholder until the console lands.
#include "app/console.h"

namespace zandrel {

int run_console(const std::string&, std::ostream&, std::ostream&) {
    return 0;
}

}  // namespace zandrel

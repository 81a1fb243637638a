// The build for node has no window: a window run says so, and what runs instead.
#include "cli/window_module.h"

namespace zandrel {

const zw_table* load_window_module(std::string& error, const char*) {
    error =
        "this build has no window; use --headless --script FILE for a scripted run, or "
        "--draw FILE for the drawing console";
    return nullptr;
}

}  // namespace zandrel

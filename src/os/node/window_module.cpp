// The build for node has no window: a window run says so, and what runs instead.
#include "base/system.h"

namespace zandrel {

const zw_table* load_window(Backend, bool, std::string& error) {
    error =
        "this build has no window; use --headless --script FILE for a scripted run, or "
        "--draw FILE for the drawing console";
    return nullptr;
}

}  // namespace zandrel

// On Windows the window is linked into the program: its table is always there.
#include "base/system.h"
#include "port/window_table.h"

extern "C" const zw_table* zandrel_window_table(uint32_t version);

namespace zandrel {

const zw_table* load_window(Backend, bool, std::string& error) {
    const zw_table* table = zandrel_window_table(ZW_TABLE_VERSION);
    if (table == nullptr) error = "the window's table is of another version";
    return table;
}

}  // namespace zandrel

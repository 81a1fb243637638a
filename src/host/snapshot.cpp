// Placeholder until snapshots land.
#include "host/snapshot.h"

namespace zandrel {

bool write_snapshot(const DisplayState&, const std::string&, std::string& error) {
    error = "snapshots are not built yet";
    return false;
}

}  // namespace zandrel

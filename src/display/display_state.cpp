/*
 * Passes a reached threshold to the host, or disables both thresholds.
 */
#include "display/display_state.h"

#include "display/host.h"

namespace zandrel {

void attend_host(DisplayState& ds) {
    if (ds.host != nullptr && ds.host->attend != nullptr) {
        ds.host->attend(ds.host->context, ds);
        return;
    }
    // Left as reached, a threshold would bring later charges or polls back here.
    ds.work_due_ns = UINT64_MAX;
    ds.poll_due = UINT64_MAX;
}

}  // namespace zandrel

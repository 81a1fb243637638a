#include "app/program.h"

#include "app/title.h"
#include "patterns/framework.h"

namespace zandrel {

int run_program(DisplayState& ds) {
    ProgramState ps{ds};
    try {
        title_screen(ps);
    } catch (const ProgramEnded& ended) {
        // The periodic handler points at ps, which is about to go.
        if (ds.event.handler_context == &ps) ds.event = PeriodicEvent{};
        return ended.status;
    } catch (...) {
        if (ds.event.handler_context == &ps) ds.event = PeriodicEvent{};
        throw;
    }
}

}  // namespace zandrel

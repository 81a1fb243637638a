/*
 * Runs the program on a DisplayState and turns the way it ends into a status. title_screen never
 * returns normally, so run_program is left only through its catch blocks; run_reported wraps it
 * and turns errors into text.
 */
#include "app/program.h"

#include <exception>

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
        // The same detaching before the exception goes on to the caller, who still holds ds; an
        // event with another context is left alone.
        if (ds.event.handler_context == &ps) ds.event = PeriodicEvent{};
        throw;
    }
}

std::unique_ptr<DisplayState> make_display(Host& host, std::string_view arguments) {
    auto ds = std::make_unique<DisplayState>();
    ds->host = &host;
    ds->arguments = std::string(arguments);
    return ds;
}

RunOutcome run_reported(DisplayState& ds) {
    try {
        return RunOutcome{run_program(ds), {}};
    } catch (const ProgramEnded& ended) {
        return RunOutcome{ended.status, {}};
    } catch (const ServiceError& error) {
        return RunOutcome{1, std::string("the program stopped: ") + error.what()};
    } catch (const std::exception& error) {
        return RunOutcome{1, error.what()};
    }
}

}  // namespace zandrel

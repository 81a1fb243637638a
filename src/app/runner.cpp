/*
 * Prepares a DisplayState for a host and runs the program on it, folding the exceptions it catches
 * into a RunOutcome.
 */
#include "app/runner.h"

#include <exception>

#include "app/program.h"

namespace zandrel {

std::unique_ptr<DisplayState> make_display(Host& host, std::string_view arguments) {
    auto ds = std::make_unique<DisplayState>();
    ds->host = &host;
    // Copied, so the text behind the caller's view need not last beyond this call.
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

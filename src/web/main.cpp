// The web page's entry: the program on the shared real-time host, its picture on the canvas,
// its options and command tail from the query string, read by the command line's own option
// table (index.html?5, index.html?--pattern+C). A query the table refuses is its message on
// the page. A run that ends leaves its text on the page; a key or a tap starts the next one.
// Under asyncify the host's sleeps and waits yield to the page, so the program keeps its
// blocking shape.
#include <algorithm>
#include <string>
#include <vector>

#include "cli/options.h"
#include "realtime/realtime.h"
#include "web/web_host.h"

namespace {

// The query string's words, split at blanks as a shell splits a plain command line.
std::vector<std::string> page_words() {
    std::vector<std::string> words;
    const std::string query = zandrel::page_arguments();
    for (size_t end = 0;;) {
        const size_t start = query.find_first_not_of(" \t\n\r\f\v", end);
        if (start == std::string::npos) return words;
        end = std::min(query.find_first_of(" \t\n\r\f\v", start), query.size());
        words.push_back(query.substr(start, end - start));
    }
}

}  // namespace

int main() {
    const zandrel::System system = zandrel::page_system();
    for (;;) {
        std::string error;
        const std::optional<zandrel::Options> options =
            zandrel::parse_options(page_words(), error, zandrel::OptionSource::page);
        if (!options) {
            system.write_text(system.context, "zandrel: " + error + "\n");
        } else if (options->help) {
            system.write_text(system.context, zandrel::usage_text());
        } else if (options->version) {
            system.write_text(system.context, zandrel::version_text());
        } else {
            zandrel::run_realtime(options->run, options->realtime, zandrel::canvas_table(), system);
        }
        zandrel::wait_for_restart();
    }
}

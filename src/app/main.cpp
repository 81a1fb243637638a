// The entry: picks the console, the scripted run or the window from the command line.
#include <iostream>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/options.h"
#include "host/headless.h"
#include "host/window.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    std::optional<zandrel::Options> options = zandrel::parse_options(args, error);
    if (!options) {
        std::cerr << "zandrel: " << error << '\n';
        return 2;
    }
    if (options->help) {
        std::cout << zandrel::usage_text();
        return 0;
    }
    if (options->version) {
        std::cout << "zandrel " << ZANDREL_VERSION << '\n';
        return 0;
    }
    if (options->draw_file) return zandrel::run_console(*options->draw_file, std::cout, std::cerr);
    if (options->headless) return zandrel::run_headless(*options, std::cout, std::cerr);
    return zandrel::run_window(*options);
}

// A plain X window for the saver tests, as a settings dialog's preview would be: nothing in
// it, nothing selected on it, its size set from outside. Prints its id in hex, then follows
// commands on standard input, one a line, answering each with "ok":
//   size W H    resize the window
//   destroy     destroy it (the program stays, so that only the window goes)
// End of input ends the program. With input-only, the window is of the class that takes
// input and can show nothing.
//
// Usage: zandrel-test-window WIDTH HEIGHT [X Y [input-only]]
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    const bool input_only = argc == 6 && std::string(argv[5]) == "input-only";
    if (argc != 3 && argc != 5 && !input_only) {
        std::fprintf(stderr, "usage: zandrel-test-window WIDTH HEIGHT [X Y [input-only]]\n");
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const int x = argc == 5 ? std::atoi(argv[3]) : 0;
    const int y = argc == 5 ? std::atoi(argv[4]) : 0;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || width <= 0 || height <= 0) {
        std::fprintf(stderr, "zandrel-test-window: no display, or a bad size\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    Window window =
        input_only
            ? XCreateWindow(display, RootWindow(display, screen), x, y,
                            static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0,
                            InputOnly, CopyFromParent, 0, nullptr)
            : XCreateSimpleWindow(display, RootWindow(display, screen), x, y,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                  BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, window, "zandrel test preview");
    XMapWindow(display, window);
    XSync(display, False);
    std::printf("0x%lx\n", window);
    std::fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "size") {
            unsigned w = 0;
            unsigned h = 0;
            words >> w >> h;
            XResizeWindow(display, window, w, h);
        } else if (command == "destroy") {
            XDestroyWindow(display, window);
        }
        XSync(display, False);
        std::printf("ok\n");
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}

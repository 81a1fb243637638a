// The web page's entry: the program on the shared real-time host, its picture on the canvas,
// its command tail from the query string. A run that ends leaves its text on the page; a key
// or a tap starts the next one. Under asyncify the host's sleeps and waits yield to the page,
// so the program keeps its blocking shape.
#include "realtime/realtime.h"
#include "web/web_host.h"

int main() {
    const zandrel::System system = zandrel::page_system();
    for (;;) {
        zandrel::RealtimeSettings settings;
        settings.run.arguments = zandrel::page_arguments();
        zandrel::run_realtime(settings, zandrel::canvas_table(), system);
        zandrel::wait_for_restart();
    }
}

#include "base/last_work.h"

namespace zandrel {

// Windows ends no run from a signal handler or a lost X display, the two endings this guards
// against; a run there ends through its own cleanup, which finishes the recording.
void guard_work(void (*)(void*), void*, const std::string&) {}
void finish_guarded_work() {}

}  // namespace zandrel

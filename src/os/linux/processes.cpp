// Which programs a user runs, read from /proc, as Linux keeps it.
#include <dirent.h>

#include <cstdlib>
#include <fstream>

#include "base/home_file.h"

namespace zandrel {

// Matches on the real user and the last path part of the first command-line argument; the result
// is a snapshot, so a listed process may already have ended.
std::vector<long> processes_running(const std::vector<std::string>& programs, uint32_t user) {
    std::vector<long> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return found;  // /proc not mounted: none known
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Skips names that are not wholly a number, such as "self", which parses as 0.
        if (pid <= 0 || *end != 0) continue;
        const std::string folder = std::string("/proc/") + entry->d_name;
        std::ifstream status(folder + "/status");
        std::string line;
        // Stays -1 when the process ended before its status could be read, which then skips it.
        long real_user = -1;
        while (std::getline(status, line)) {
            if (line.rfind("Uid:", 0) == 0) {
                // The first of the line's numbers is the real user; strtol skips the tab before
                // it.
                real_user = std::strtol(line.c_str() + 4, nullptr, 10);
                break;
            }
        }
        if (real_user != static_cast<long>(user)) continue;
        std::ifstream command_line(folder + "/cmdline", std::ios::binary);
        std::string first;
        std::getline(command_line, first, '\0');
        // Without a slash, rfind gives npos and adding 1 wraps to 0, keeping the whole name.
        const std::string name = first.substr(first.rfind('/') + 1);
        for (const std::string& program : programs) {
            if (name == program) {
                found.push_back(pid);
                break;
            }
        }
    }
    closedir(proc);
    return found;
}

}  // namespace zandrel

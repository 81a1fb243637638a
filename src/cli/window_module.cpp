#include "cli/window_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

namespace zandrel {

namespace {

// The module's folder as seen from the binary's once installed, from the build's install
// directories: ../lib/<multiarch>/zandrel on Debian.
constexpr const char* window_module_installed_dir = ZANDREL_MODULE_FROM_BINDIR;

// The folder of the running binary, with every symlink followed (a saver daemon's link to it
// finds the same module), empty when it cannot be told.
std::string binary_dir() {
    std::vector<char> path(4096);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<size_t>(n) >= path.size()) return {};
    std::string text(path.data(), static_cast<size_t>(n));
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string{} : text.substr(0, slash);
}

std::string window_module_path() {
    const std::string dir = binary_dir();
    if (dir.empty()) return window_module_file;  // left to the loader's search
    const std::string beside = dir + "/" + window_module_file;
    const std::string installed =
        dir + "/" + window_module_installed_dir + "/" + window_module_file;
    if (access(beside.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0) return installed;
    return beside;
}

}  // namespace

const zw_table* load_window_module(std::string& error) {
    const std::string path = window_module_path();
    // Global, as if linked: a preloaded tool that wraps SDL calls (a present logger, a
    // tracer) then finds SDL's own definitions behind its own.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (module == nullptr) {
        error = "cannot load the window module " + path + ": " + dlerror();
        return nullptr;
    }
    auto entry = reinterpret_cast<zw_table_entry>(dlsym(module, ZW_TABLE_ENTRY));
    if (entry == nullptr) {
        error = "cannot load the window module " + path + ": " + dlerror();
        return nullptr;
    }
    const zw_table* table = entry(ZW_TABLE_VERSION);
    if (table == nullptr || table->size < sizeof(zw_table)) {
        error = "the window module " + path + " is not from this zandrel";
        return nullptr;
    }
    // The module stays loaded: what SDL registered to run at exit lives in it.
    return table;
}

}  // namespace zandrel

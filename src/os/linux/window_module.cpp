#include "os/linux/window_module.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/system.h"
#include "base/text.h"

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
    if (path[0] != '/') return {};
    std::string text(path.data(), static_cast<size_t>(n));
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string{} : text.substr(0, slash);
}

// dir/../lib/zandrel without the "..": the binary's folder is a real path, so its parent is.
std::string installed_dir(const std::string& dir) {
    std::string rest = window_module_installed_dir;
    std::string base = dir;
    while (rest.starts_with("../")) {
        const size_t slash = base.rfind('/');
        base = slash == std::string::npos ? std::string{} : base.substr(0, slash);
        rest.erase(0, 3);
    }
    return base + "/" + rest;
}

bool read_at(int fd, void* data, size_t size, uint64_t offset) {
    return pread(fd, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// The machine field of the running binary's own header, 0 when it cannot be read.
uint16_t own_machine() {
    ElfW(Ehdr) header{};
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const bool got = read_at(fd, &header, sizeof header, 0);
    close(fd);
    return got ? header.e_machine : 0;
}

bool check_open_module(int fd, uint64_t size, std::string& reason) {
    ElfW(Ehdr) header{};
    if (size < sizeof header || !read_at(fd, &header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        reason = "not an ELF file";
        return false;
    }
    const unsigned char own_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    const uint16_t machine = own_machine();
    if (header.e_ident[EI_CLASS] != own_class || header.e_ident[EI_VERSION] != EV_CURRENT ||
        (machine != 0 && header.e_machine != machine)) {
        reason = "an ELF file for another machine";
        return false;
    }
    if (header.e_type != ET_DYN) {
        reason = "not a shared object";
        return false;
    }
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 || header.e_phoff > size ||
        (size - header.e_phoff) / sizeof(ElfW(Phdr)) < header.e_phnum) {
        reason = "its program headers lie outside its " + std::to_string(size) + " bytes";
        return false;
    }
    // The loader maps every segment from the file; a part past the end is a bus error on the
    // first touch, not an error it could report.
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment{};
        if (!read_at(fd, &segment, sizeof segment, header.e_phoff + i * sizeof segment)) {
            reason = "its program headers cannot be read";
            return false;
        }
        if (segment.p_offset > size || segment.p_filesz > size - segment.p_offset) {
            reason = "truncated: its segments reach past its " + std::to_string(size) + " bytes";
            return false;
        }
    }
    return true;
}

// The loader's message without the path it starts with, which the caller shows quoted.
std::string loader_reason(const std::string& path) {
    const char* text = dlerror();
    std::string reason = text != nullptr ? text : "unknown error";
    if (reason.starts_with(path + ": ")) reason.erase(0, path.size() + 2);
    return reason;
}

}  // namespace

bool check_module_file(const std::string& path, std::string& reason) {
    // Non-blocking, so that a FIFO planted at the name cannot hold the start up.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    if (!ok) {
        reason = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        reason = "not a regular file";
        ok = false;
    } else {
        ok = check_open_module(fd, static_cast<uint64_t>(st.st_size), reason);
    }
    close(fd);
    return ok;
}

std::vector<std::string> window_module_paths(const char* file) {
    const std::string dir = binary_dir();
    // Never a bare name: the loader would search LD_LIBRARY_PATH and the current folder, and
    // run the start-up code of whatever it found there.
    if (dir.empty()) return {};
    return {dir + "/" + file, installed_dir(dir) + "/" + file};
}

const zw_table* load_window_module_from(const std::vector<std::string>& paths, std::string& error) {
    if (paths.empty()) {
        error =
            "cannot load the window module: the program's own path cannot be found "
            "(/proc/self/exe cannot be read), so neither can the module's";
        return nullptr;
    }
    // The first path that holds anything is the module; only a missing one sends on.
    const std::string* path = nullptr;
    for (const std::string& candidate : paths) {
        struct stat st {};
        if (lstat(candidate.c_str(), &st) == 0 || errno != ENOENT) {
            path = &candidate;
            break;
        }
    }
    if (path == nullptr) {
        error = "cannot load the window module: it is not at ";
        for (size_t i = 0; i < paths.size(); ++i)
            error += (i == 0                  ? ""
                      : i + 1 == paths.size() ? " nor at "
                                              : ", ") +
                     quoted_path(paths[i]);
        return nullptr;
    }
    const std::string shown = "cannot load the window module " + quoted_path(*path) + ": ";
    std::string reason;
    if (!check_module_file(*path, reason)) {
        error = shown + reason;
        return nullptr;
    }
    // Global, as if linked: a preloaded tool that wraps SDL calls (a present logger, a
    // tracer) then finds SDL's own definitions behind its own.
    void* module = dlopen(path->c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (module == nullptr) {
        error = shown + loader_reason(*path);
        return nullptr;
    }
    auto entry = reinterpret_cast<zw_table_entry>(dlsym(module, ZW_TABLE_ENTRY));
    if (entry == nullptr) {
        error = shown + loader_reason(*path);
        return nullptr;
    }
    const zw_table* table = entry(ZW_TABLE_VERSION);
    if (table == nullptr || table->size < sizeof(zw_table)) {
        error = "the window module " + quoted_path(*path) + " is not from this zandrel";
        return nullptr;
    }
    // The module stays loaded: what SDL registered to run at exit lives in it.
    return table;
}

const zw_table* load_window_module(std::string& error, const char* file) {
    return load_window_module_from(window_module_paths(file), error);
}

// Wayland where a compositor is named, unless the window is an X one (a daemon's) or X11 is
// asked for; X11 asked for on a Wayland desktop runs through Xwayland.
const zw_table* load_window(Backend backend, bool x_window, std::string& error) {
    bool wayland = false;
    if (backend == Backend::x11 || x_window) {
        // SDL would take Wayland itself where both are there.
        if (backend == Backend::x11) setenv("SDL_VIDEODRIVER", "x11", 0);
    } else if (backend == Backend::wayland) {
        wayland = true;
    } else {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        wayland = name != nullptr && *name != 0;
    }
    return load_window_module(error, wayland ? wayland_module_file : window_module_file);
}

}  // namespace zandrel

// What POSIX leaves to each system, or what one system does better: given by src/os/linux/ on
// Linux and by os/posix/generic.cpp elsewhere (the WebAssembly build's today).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace zandrel {

// renameat without replacing: 0, EEXIST when to is taken, or another errno.
int rename_without_replacing(int folder, const char* from, const char* to);

// Starts writing length bytes of fd from offset on to the disk, without waiting for them.
void start_writeback_of(int fd, off_t offset, off_t length);

// The access control list and the user's extended attributes of the file at name in folder,
// put on the open file to: 0, or an errno with what could not be kept in why.
int copy_attributes(int folder, const std::string& name, int to, std::string& why);

// Sleeps until the monotonic clock reads wake_ns; a signal may cut it short.
void sleep_until_monotonic_ns(uint64_t wake_ns);

}  // namespace zandrel

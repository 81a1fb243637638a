#!/usr/bin/env python3
"""The house rules of the source tree, checked against the tree and the build.

Usage: house.py SOURCE_DIR [BUILD_DIR]

1. Each folder of src/ includes only itself and the folders below it:
   display <- patterns <- palette <- app <- base <- os | desktop <- capture
     <- realtime | scripted | console <- cli <- web
   Folders on one level stand side by side, neither including the other: the real-time host,
   the scripted run and the drawing console; os/ and desktop/ (the XScreenSaver list, the
   Windows saver). base/ holds what the hosts share (the system record, the run record, the
   text helpers, the frame time); os/ implements the system record and the safe writer: the
   writer's policy in os/ itself for every platform, over the calls of one folder a platform
   (os/posix/ with what is Linux's own in os/linux/, os/win32/, os/browser/ for the page),
   and no other folder includes it. cli/ is the command line (the entry and the option
   table), which the page (web/) reads its query string with. The port (src/port/: the
   window table, its arithmetic and the present path the backends share) includes nothing,
   and only the hosts, the system (which loads the window) and the window backends include
   it. The window backends, a folder each named after its platform (src/x11/ on SDL's X11
   driver, src/wayland/ on the compositor's protocol, src/win32/ on Win32), include only
   their own files, the port and their platform; no other folder includes them, and each is
   built by a CMakeLists.txt of its own.
2. No file includes a POSIX header outside the system's implementation (src/os/posix/,
   src/os/linux/), the window backends and the Windows files (whose C library has a few of
   those headers too), nor a Windows header outside the Windows folders (src/os/win32/,
   src/desktop/win32/, src/win32/). No file is exempt.
3. With BUILD_DIR: every source of src/ is compiled once (compile_commands.json), and the
   window modules export no function of the core, only their table's entry.
Exit 0 when all hold, 1 with a line for each breach.
"""
import json
import os
import re
import subprocess
import sys

LEVEL = {'display': 0, 'patterns': 1, 'palette': 2, 'app': 3, 'base': 4, 'os': 5, 'desktop': 5,
         'capture': 6, 'realtime': 7, 'scripted': 7, 'console': 7, 'cli': 8, 'web': 9}
FIRST_HOST = LEVEL['capture']
# The window backends: each a module of its own on the port.
BACKENDS = ('x11', 'wayland', 'win32')
NOT_INCLUDED = ('os',) + BACKENDS  # implementations: nothing includes them
# Built only by another toolchain, so a native build compiles them never.
NOT_NATIVE = ('web/', 'os/win32/', 'os/node/', 'os/browser/', 'desktop/win32/', 'win32/')
# Built only for the systems other than Linux (the WebAssembly build's today).
NOT_LINUX = ('os/posix/generic.cpp',)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>')
POSIX = re.compile(r'^(unistd|fcntl|signal|pthread|dlfcn|poll|dirent|termios|time|pwd|grp|'
                   r'spawn|sched|semaphore|libgen|glob|fnmatch|strings|syslog|utime|'
                   r'wordexp)\.h$|^(sys|netinet|arpa)/')
# The Windows files' C library has a few of the same headers (fcntl.h, sys/stat.h).
WINDOWS_PLACES = ('os/win32/', 'desktop/win32/', 'win32/')
POSIX_PLACES = ('os/posix/', 'os/linux/') + WINDOWS_PLACES + tuple(
    backend + '/' for backend in BACKENDS)
WINDOWS = re.compile(r'^(windows|winsock2|ws2tcpip|bcrypt|io|shlobj|shellapi|commctrl|dwmapi)\.h$',
                     re.I)


def sources(src):
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if name.endswith(('.h', '.cpp')):
                yield os.path.relpath(os.path.join(root, name), src)


def breach_of_include(folder, target):
    target_folder = target.split('/')[0] if '/' in target else folder
    if target_folder == folder:
        return None
    known = tuple(LEVEL) + ('port',) + BACKENDS
    if folder not in known:
        return '%s/ is not a known folder' % folder
    if target_folder not in known:
        return '%s is outside the known folders' % target
    if target_folder in NOT_INCLUDED:
        return '%s belongs to an implementation, which nothing includes' % target
    if folder == 'port':
        return 'the port includes %s; it stands on nothing' % target
    if folder in BACKENDS:
        return None if target_folder == 'port' else 'the %s module includes %s' % (folder, target)
    if target_folder == 'port':
        if LEVEL[folder] < FIRST_HOST and folder != 'os':
            return '%s/ includes %s, which only the hosts use' % (folder, target)
        return None
    if LEVEL[target_folder] >= LEVEL[folder]:
        return '%s/ includes %s, which is not below it' % (folder, target)
    return None


def breaches_of_includes(src):
    found = []
    for path in sources(src):
        folder = path.split(os.sep)[0]
        posix_place = path.startswith(POSIX_PLACES)
        windows_place = path.startswith(WINDOWS_PLACES)
        for number, line in enumerate(open(os.path.join(src, path), encoding='utf-8'), 1):
            where = 'src/%s:%d' % (path, number)
            m = INCLUDE.match(line)
            if m:
                breach = breach_of_include(folder, m.group(1))
                if breach:
                    found.append('%s: %s' % (where, breach))
                continue
            m = SYSTEM_INCLUDE.match(line)
            if m and POSIX.search(m.group(1)) and not posix_place:
                found.append('%s: <%s> is a POSIX header; the system record (base/system.h) '
                             'has it' % (where, m.group(1)))
            if m and WINDOWS.search(m.group(1)) and not windows_place:
                found.append('%s: <%s> is a Windows header, for the Windows folders only' %
                             (where, m.group(1)))
    return found


def backends_not_built(build):
    """The backends' folders a build configured without them (-DZANDREL_WINDOW=OFF,
    -DZANDREL_WAYLAND=OFF) compiles never."""
    try:
        cache = open(os.path.join(build, 'CMakeCache.txt'), encoding='utf-8').read()
    except OSError:
        return ()

    def off(option):
        return re.search(r'^%s:BOOL=(OFF|FALSE|NO|0)$' % option, cache, re.M | re.I) is not None
    return tuple(folder for option, folder in (('ZANDREL_WINDOW', 'x11/'),
                                               ('ZANDREL_WAYLAND', 'wayland/')) if off(option))


def breaches_of_build(src, build):
    found = []
    commands = json.load(open(os.path.join(build, 'compile_commands.json')))
    counts = {}
    for entry in commands:
        path = os.path.realpath(os.path.join(entry['directory'], entry['file']))
        counts[path] = counts.get(path, 0) + 1
    skipped = NOT_NATIVE + NOT_LINUX + backends_not_built(build)
    for path in sources(src):
        if path.endswith('.cpp') and not path.startswith(skipped):
            n = counts.get(os.path.realpath(os.path.join(src, path)), 0)
            if n != 1:
                found.append('%s is compiled %d times' % (path, n))
    for file in ('zandrel-window.so', 'zandrel-wayland.so'):
        found += breaches_of_module(os.path.join(build, file))
    return found


def breaches_of_module(module):
    found = []
    if os.path.exists(module):
        out = subprocess.run(['nm', '-D', '--defined-only', module], capture_output=True,
                             text=True, check=True).stdout
        exported = [line.split()[-1] for line in out.splitlines()
                    if len(line.split()) == 3 and line.split()[1] in 'TtWwDdBbRr']
        extra = [s for s in exported if s != 'zandrel_window_table' and not s.startswith('_')]
        core = [s for s in exported if 'zandrel' in s and s != 'zandrel_window_table']
        for name in sorted(set(extra + core)):
            found.append('%s exports %s' % (os.path.basename(module), name))
    return found


def breaches_of_backends(src):
    """Each backend's folder is built by its own CMakeLists.txt, and no folder of src/ but the
    backends' is missing from the rules."""
    found = []
    for backend in BACKENDS:
        if not os.path.isfile(os.path.join(src, backend, 'CMakeLists.txt')):
            found.append('src/%s/CMakeLists.txt is missing: each backend is built by one of its own'
                         % backend)
    known = set(LEVEL) | {'port'} | set(BACKENDS)
    for path in sources(src):
        folder = path.split(os.sep)[0]
        if os.sep in path and folder not in known:
            found.append('src/%s: %s/ is not a known folder' % (path, folder))
    return found


def main():
    src = os.path.join(sys.argv[1], 'src')
    found = breaches_of_includes(src) + breaches_of_backends(src)
    if len(sys.argv) > 2:
        found += breaches_of_build(src, sys.argv[2])
    for line in found:
        print(line)
    sys.exit(1 if found else 0)


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""The house rules catch what they are for: each breach below, planted alone in a copy of the
source tree, makes house.py fail and name the file; the tree as it is passes. A breach is a
line appended to a file (made when it is not there), or a file taken away (line None).

Usage: house_plants.py SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

HOUSE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'house.py')

# (file to plant in, line appended, what the report must say)
PLANTS = [
    ('src/display/screen.cpp', '#include <unistd.h>', 'src/display/screen.cpp'),
    ('src/realtime/realtime.cpp', '#include <sys/stat.h>', 'POSIX header'),
    ('src/scripted/script.cpp', '#include <fcntl.h>', 'POSIX header'),
    ('src/capture/snapshot.cpp', '#include <unistd.h>', 'POSIX header'),
    ('src/display/screen.h', '#include "app/program.h"', 'not below it'),
    ('src/capture/colour.h', '#include "cli/options.h"', 'not below it'),
    ('src/scripted/headless.cpp', '#include "realtime/pace.h"', 'not below it'),
    ('src/app/title.cpp', '#include "base/text.h"', 'not below it'),
    ('src/display/screen.cpp', '#include "port/fit.h"', 'only the hosts use'),
    ('src/port/fit.h', '#include "base/timing.h"', 'stands on nothing'),
    ('src/cli/main.cpp', '#include "os/posix/stop_signals.h"', 'nothing includes'),
    # The safe writer's policy is every platform's: no platform's headers.
    ('src/os/safe_file.cpp', '#include <unistd.h>', 'POSIX header'),
    ('src/os/safe_file.cpp', '#include <windows.h>', 'Windows header'),
    ('src/realtime/realtime.cpp', '#include "x11/x11_foreign.h"', 'nothing includes'),
    ('src/x11/sdl_window.cpp', '#include "display/host.h"', 'x11 module includes'),
    ('src/win32/win32_present.cpp', '#include "realtime/realtime.h"', 'win32 module includes'),
    ('src/wayland/keys.cpp', '#include "realtime/keymap.h"', 'wayland module includes'),
    ('src/app/program.cpp', '#include <pthread.h>', 'POSIX header'),
    ('src/wayland/CMakeLists.txt', None, 'each backend is built by one of its own'),
    ('src/cocoa/cocoa_window.cpp', '// a backend the rules do not know yet', 'not a known folder'),
    ('src/cli/main.cpp', '#include <dlfcn.h>', 'POSIX header'),
    ('src/desktop/saver_command.cpp', '#include <windows.h>', 'Windows header'),
    ('src/cli/main.cpp', '#include "os/linux/window_module.h"', 'nothing includes'),
    ('src/desktop/xscreensaver_list.cpp', '#include "capture/snapshot.h"', 'not below it'),
    ('src/console/console.cpp', '#include "scripted/script.h"', 'not below it'),
    ('src/cli/options.cpp', '#include "web/web_host.h"', 'not below it'),
]


def house(tree):
    return subprocess.run([sys.executable, HOUSE, tree], capture_output=True, text=True)


def main():
    source = sys.argv[1]
    failures = []
    clean = house(source)
    if clean.returncode != 0:
        failures.append('the tree itself breaks the rules:\n' + clean.stdout)
    with tempfile.TemporaryDirectory() as scratch:
        tree = os.path.join(scratch, 'tree')
        shutil.copytree(os.path.join(source, 'src'), os.path.join(tree, 'src'))
        for path, line, said in PLANTS:
            planted = os.path.join(tree, path)
            before = None
            if os.path.exists(planted):
                before = open(planted, encoding='utf-8').read()
            folder = os.path.dirname(planted)
            new_folder = not os.path.isdir(folder)
            os.makedirs(folder, exist_ok=True)
            if line is None:
                os.remove(planted)
            else:
                with open(planted, 'a', encoding='utf-8') as f:
                    f.write('\n' + line + '\n')
            result = house(tree)
            if before is None:
                os.remove(planted)
                if new_folder:
                    os.rmdir(folder)
            else:
                with open(planted, 'w', encoding='utf-8') as f:
                    f.write(before)
            if result.returncode != 1 or path not in result.stdout or said not in result.stdout:
                failures.append('%s in %s: status %d, said %r (wanted %r)' %
                                (line, path, result.returncode, result.stdout.strip(), said))
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()

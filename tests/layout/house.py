#!/usr/bin/env python3
"""The house rules of the source tree, checked against the tree and the build.

Usage: house.py SOURCE_DIR [BUILD_DIR]

1. Each folder of src/ includes only itself and the folders below it:
   display <- patterns <- palette <- app <- capture <- realtime <- scripted <- cli, and web
   (the browser's entry and canvas) beside cli, neither including the other. The port
   (src/port/: the window table and its arithmetic) and the small helpers (src/base/)
   include nothing outside themselves, and only the hosts above the program include them.
   The window backends (src/window/ on SDL, src/wayland/ on the compositor's protocol)
   include only their own headers, the port and their platform; no other folder includes
   them.
2. With BUILD_DIR: every source of src/ is compiled once (compile_commands.json), and the
   window modules export no function of the core, only their table's entry.
Exit 0 when all hold, 1 with a line for each breach.
"""
import json
import os
import re
import subprocess
import sys

ORDER = ['display', 'patterns', 'palette', 'app', 'capture', 'realtime', 'scripted', 'cli']
LEVEL = {name: i for i, name in enumerate(ORDER)}
LEVEL['web'] = LEVEL['cli']  # the other top: the browser's entry
# Headers of their own, beside the order: any host may include them, they include nothing.
STANDALONE = ('port', 'base')
FIRST_HOST = LEVEL['capture']
# Built only by the WebAssembly toolchain, so a native build compiles them never.
NOT_NATIVE = ('web',)
# The window backends: each a module of its own on the port.
BACKENDS = ('window', 'wayland')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def breaches_of_includes(src):
    found = []
    for folder in sorted(os.listdir(src)):
        path = os.path.join(src, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if not name.endswith(('.h', '.cpp')):
                continue
            for number, line in enumerate(open(os.path.join(path, name), encoding='utf-8'), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                target_folder = target.split('/')[0] if '/' in target else folder
                where = 'src/%s/%s:%d' % (folder, name, number)
                if target_folder == folder:
                    continue
                known = folder in LEVEL or folder in STANDALONE or folder in BACKENDS
                if not known or not (target_folder in LEVEL or target_folder in STANDALONE or
                                     target_folder in BACKENDS):
                    found.append('%s: %s is outside the known folders' % (where, target))
                    continue
                if folder in BACKENDS:
                    if target_folder != 'port':
                        found.append('%s: the %s module includes %s' % (where, folder, target))
                    continue
                if target_folder in BACKENDS:
                    found.append('%s: %s is the %s module\'s own' % (where, target, target_folder))
                    continue
                if folder in STANDALONE:
                    found.append('%s: %s/ includes %s; it stands on nothing' %
                                 (where, folder, target))
                    continue
                if target_folder in STANDALONE:
                    if LEVEL.get(folder, -1) < FIRST_HOST:
                        found.append('%s: %s/ includes %s, which only the hosts use' %
                                     (where, folder, target))
                    continue
                if LEVEL[target_folder] >= LEVEL[folder]:
                    found.append('%s: %s/ includes %s, which is above it' %
                                 (where, folder, target))
    return found


def breaches_of_build(src, build):
    found = []
    commands = json.load(open(os.path.join(build, 'compile_commands.json')))
    counts = {}
    for entry in commands:
        path = os.path.realpath(os.path.join(entry['directory'], entry['file']))
        counts[path] = counts.get(path, 0) + 1
    # A build without a window module compiles none of its sources, and a module file in its
    # folder is left over from another configuration.
    cache = open(os.path.join(build, 'CMakeCache.txt')).read()
    left_out = NOT_NATIVE
    if 'ZANDREL_WINDOW:BOOL=OFF' in cache:
        left_out += BACKENDS
    elif 'ZANDREL_WAYLAND:BOOL=OFF' in cache:
        left_out += ('wayland',)
    for root, _, files in os.walk(src):
        for name in files:
            if name.endswith('.cpp') and os.path.basename(root) not in left_out:
                path = os.path.realpath(os.path.join(root, name))
                n = counts.get(path, 0)
                if n != 1:
                    found.append('%s is compiled %d times' % (os.path.relpath(path, src), n))
    for folder, file in (('window', 'zandrel-window.so'), ('wayland', 'zandrel-wayland.so')):
        if folder not in left_out:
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


def main():
    src = os.path.join(sys.argv[1], 'src')
    found = breaches_of_includes(src)
    if len(sys.argv) > 2:
        found += breaches_of_build(src, sys.argv[2])
    for line in found:
        print(line)
    sys.exit(1 if found else 0)


if __name__ == '__main__':
    main()

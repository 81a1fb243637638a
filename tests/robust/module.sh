#!/usr/bin/env bash
# A broken window module: missing, truncated inside its code, not an ELF file, a folder. The
# binary must say so in one line starting "zandrel: cannot load the window module", print the
# no-display lines, and end with status 1: never a bus error inside the loader.
#
# Usage: module.sh ZANDREL_BINARY SOURCE_DIR
set -uo pipefail

bin=${1:?usage: module.sh ZANDREL_BINARY SOURCE_DIR}
src=${2:?usage: module.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/tests/lib.sh"

module="$(dirname "$bin")/zandrel-window.so"
[ -f "$module" ] || {
    note "built without the window module: skipped"
    exit 77
}
printf "Do you here something in the title 'Zandrel' that tells\nyou something?\n" >"$test_work/expected"

# name | how the module beside the copied binary is made
cases=(
    "missing|:"
    "truncated|head -c 8192 '$module' >zandrel-window.so"
    "not ELF|echo junk >zandrel-window.so"
    "a folder|mkdir zandrel-window.so"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name make <<<"$entry"
    here="$test_work/$RANDOM"
    mkdir -p "$here"
    cp "$bin" "$here/zandrel"
    (cd "$here" && eval "$make")
    env -u DISPLAY -u WAYLAND_DISPLAY "$here/zandrel" >"$test_work/stdout.txt" 2>"$test_work/stderr.txt"
    status=$?
    [ "$status" -eq 1 ] || fail "$name: status $status, not 1"
    cmp -s "$test_work/stdout.txt" "$test_work/expected" || fail "$name: standard output differs"
    grep -q "^zandrel: cannot load the window module" "$test_work/stderr.txt" ||
        fail "$name: no 'cannot load the window module' line"
    [ "$(grep -c 'window module' "$test_work/stderr.txt")" -eq 1 ] ||
        fail "$name: more than one line about the module"
    # With nothing anywhere, both places searched are named.
    [ "$name" != missing ] || grep -q "it is not at '.*' nor at '.*'$" "$test_work/stderr.txt" ||
        fail "missing: not every place searched is named: $(cat "$test_work/stderr.txt")"
done
# The program's own path hidden (/proc covered, in a mount namespace of its own, as root):
# nothing is loaded by a bare name, so a module planted in the current folder and reachable
# through LD_LIBRARY_PATH=: never runs its start-up code.
# A container or chroot may refuse a mount namespace of its own: then the case cannot be made.
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null 2>&1 && command -v cc >/dev/null 2>&1 &&
    unshare -m sh -c 'mount -t tmpfs none /proc' >/dev/null 2>&1; then
    planted="$test_work/planted"
    mkdir -p "$planted"
    printf '#include <stdio.h>\n__attribute__((constructor)) static void ran(void) {\n  FILE* f = fopen("%s/ran", "w");\n  if (f) fclose(f);\n}\n' \
        "$planted" >"$planted/plant.c"
    cc -shared -fPIC -o "$planted/zandrel-window.so" "$planted/plant.c" ||
        fail "cannot build the planted module"
    cp "$bin" "$planted/zandrel"
    (cd "$planted" && env -u DISPLAY -u WAYLAND_DISPLAY LD_LIBRARY_PATH=: unshare -m sh -c \
        'mount -t tmpfs none /proc && exec "$0"' ./zandrel \
        >"$test_work/stdout.txt" 2>"$test_work/stderr.txt")
    status=$?
    [ -e "$planted/ran" ] && fail "/proc hidden: the module planted in the current folder was loaded"
    [ "$status" -eq 1 ] || fail "/proc hidden: status $status, not 1"
    grep -q "^zandrel: cannot load the window module: the program's own path cannot be found" \
        "$test_work/stderr.txt" || fail "/proc hidden: the line is '$(cat "$test_work/stderr.txt")'"
    note "/proc hidden: $(cat "$test_work/stderr.txt")"
else
    note "/proc hidden: skipped (needs root, unshare, cc and a mount namespace of its own)"
fi
note "a broken or missing window module is one line and status 1"

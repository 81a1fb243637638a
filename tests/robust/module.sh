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
note "a broken or missing window module is one line and status 1"

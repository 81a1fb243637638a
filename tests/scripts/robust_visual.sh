#!/usr/bin/env bash
# A display whose visual the picture cannot be drawn on (Xvfb at 8 bits a pixel): the window
# and saver mode each say so in one line that names the depth, and end with status 1 at once,
# rather than a status 0 as if there were no display, or a black screen for the whole run.
# Usage: robust_visual.sh ZANDREL_BINARY SOURCE_DIR
set -uo pipefail

bin=${1:?usage: robust_visual.sh ZANDREL_BINARY SOURCE_DIR}
src=${2:?usage: robust_visual.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/tests/lib.sh"
need_tools Xvfb
x_leak_suppressions

start_xvfb 640x480x8
# name | arguments
cases=(
    "the window|"
    "the window, full screen|--fullscreen"
    "saver mode, the root window|--root"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name args <<<"$entry"
    # shellcheck disable=SC2086
    timeout -s KILL 10 "$bin" $args >"$test_work/stdout.txt" 2>"$test_work/stderr.txt"
    status=$?
    [ "$status" -eq 1 ] || fail "$name on 8 bits: status $status, not 1"
    lines=$(grep -c . "$test_work/stderr.txt")
    [ "$lines" -eq 1 ] || fail "$name on 8 bits: $lines lines on standard error, not one"
    grep -q "cannot draw in the window.*8 bits deep" "$test_work/stderr.txt" ||
        fail "$name on 8 bits: the line does not say that the 8-bit visual cannot be drawn on"
    note "$name: status 1, $(cat "$test_work/stderr.txt")"
done
note "visual passed"

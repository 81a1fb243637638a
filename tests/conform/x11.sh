#!/usr/bin/env bash
# The conformance table (keys.table) through the SDL window on a virtual X display with a
# window manager: keys typed through the X server's test extension (xdotool), the window's
# picture read back with xwd, a picture pixel at the centre of each block.
# Usage: x11.sh ZANDREL_BINARY SOURCE_DIR. Exit 77 (skipped) where the X tools are missing,
# except in CI.
set -uo pipefail
bin=${1:?usage: x11.sh ZANDREL_BINARY SOURCE_DIR}
src=${2:?usage: x11.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/tests/lib.sh"
source "$src/tests/conform/lib.sh"

need_tools Xvfb xdotool xwd convert openbox xprop
x_leak_suppressions
start_xvfb
start_openbox
app_pid=
wid=

host_name() {
    echo "the SDL window on X11"
}

host_start() {
    "$bin" --speed "$conform_speed" >"$conform_work/output.txt" 2>"$conform_work/error.txt" &
    app_pid=$!
    wid=$(window_id)
    [ -n "$wid" ] || fail "no window called Zandrel appeared"
    timeout 10 xdotool windowfocus --sync "$wid" || fail "cannot focus the window"
}

host_key() {
    x_key "$1"
}

host_look() {
    capture_window "$wid" "$conform_work/capture.ppm" &&
        window_compare --sample "$conform_work/capture.ppm" "$1" >/dev/null
}

conform_run

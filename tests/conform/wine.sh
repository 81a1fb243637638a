#!/usr/bin/env bash
# The conformance table (keys.table) through zandrel.exe's own window under wine on a virtual
# X display: keys typed through the X server's test extension (xdotool), the window's picture
# read back with xwd, a picture pixel at the centre of each block; the native build's scripted
# run gives the references.
# Usage: wine.sh WINDOWS_ZANDREL_EXE NATIVE_BUILD SOURCE_DIR
set -uo pipefail
bin=${1:?usage: wine.sh ZANDREL_EXE NATIVE_BUILD SOURCE_DIR}
native=$(realpath "${2:?}")
src=${3:?}
source "$src/tests/wine/lib.sh"
conform_native="$native/zandrel"
window_compare_tool="$native/zandrel-window-compare"
source "$src/tests/conform/lib.sh"
start_xvfb
app_pid=

host_name() {
    echo "zandrel.exe under wine"
}

# Its window, found anew: full screen and back may give it another.
wine_window() {
    timeout 20 xdotool search --sync --onlyvisible --name '^Zandrel$' 2>/dev/null | head -1
}

host_start() {
    wine "$bin" --speed "$conform_speed" >"$conform_work/output.txt" 2>"$conform_work/error.txt" &
    app_pid=$!
    local wid
    wid=$(wine_window)
    [ -n "$wid" ] || fail "no window called Zandrel appeared"
    xdotool windowfocus --sync "$wid" 2>/dev/null
    sleep 0.5
}

host_key() {
    x_key "$1"
}

host_look() {
    local wid
    wid=$(wine_window)
    [ -n "$wid" ] && capture_window "$wid" "$conform_work/capture.ppm" &&
        window_compare --sample "$conform_work/capture.ppm" "$1" >/dev/null
}

conform_run

#!/usr/bin/env bash
# The conformance table (keys.table) through the Wayland window in a headless sway: keys typed
# by wtype (300 ms a key), the window's picture read back with grim, a picture pixel at the
# centre of each block.
# Usage: wayland.sh ZANDREL_BINARY SOURCE_DIR. Exit 77 (skipped) where the tools are missing,
# except in CI.
set -uo pipefail
bin=${1:?usage: wayland.sh ZANDREL_BINARY SOURCE_DIR}
src=${2:?usage: wayland.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/tests/wayland/lib.sh"
source "$src/tests/conform/lib.sh"

start_sway 1
app_pid=

host_name() {
    echo "the Wayland window in sway"
}

host_start() {
    "$bin" --speed "$conform_speed" >"$conform_work/output.txt" 2>"$conform_work/error.txt" &
    app_pid=$!
    wait_window
}

host_key() {
    local args
    case $1 in
        space) args=(" ") ;;
        enter) args=(-k Return) ;;
        esc) args=(-k Escape) ;;
        f1) args=(-k F1) ;;
        alt+enter) args=(-M alt -k Return -m alt) ;;
        ?|é) args=("$1") ;;
        *) echo "no such key in the table: $1"; return 1 ;;
    esac
    timeout 20 wtype -s 300 "${args[@]}" || { echo "wtype ${args[*]} failed"; return 1; }
}

host_look() {
    local rect x y w h
    rect=$(view rect)
    [ -n "$rect" ] || return 1
    read -r x y w h <<<"$rect"
    grim -t ppm -g "$x,$y ${w}x$h" "$conform_work/capture.ppm" 2>/dev/null &&
        window_compare --sample "$conform_work/capture.ppm" "$1" >/dev/null
}

host_stop() {
    [ -n "$app_pid" ] && stop_pid "$app_pid"
    app_pid=
    # The next window must not be mistaken for this one's.
    local _
    for _ in $(seq 50); do
        [ -z "$(view rect)" ] && return 0
        sleep 0.1
    done
}

conform_run
stop_sway

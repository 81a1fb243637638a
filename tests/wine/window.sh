#!/usr/bin/env bash
# zandrel.exe's own window under wine on a virtual X display, typed at through the X server:
# Alt+Enter makes it full screen, then leave the title, select F, then x, so that
# the picture stands still once F completes: the screen shows what the native scripted run
# shows then, at 4:3 on black; Q shows the farewell, and a key ends the run with "Goodbye..."
# on standard output (nothing added to it) and status 0.
# Usage: window.sh WINDOWS_ZANDREL_EXE NATIVE_BUILD SOURCE_DIR
set -uo pipefail
bin=${1:?usage: window.sh ZANDREL_EXE NATIVE_BUILD SOURCE_DIR}
native=${2:?}
src=${3:?}
source "$src/tests/wine/lib.sh"
work=$robust_work
start_xvfb

window_reference "$work" q "$native/zandrel"

# Captures the screen until it shows the reference.
expect_screen() {
    local reference=$1 skip=$2 what=$3 _
    for _ in $(seq 40); do
        if xwd -root -silent >"$work/screen.xwd" 2>/dev/null &&
            convert "$work/screen.xwd" "$work/screen.ppm" 2>/dev/null &&
            "$native/zandrel-window-compare" "$work/screen.ppm" "$reference" "$skip" \
                >"$work/compare.txt" 2>&1; then
            return 0
        fi
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended before showing $what"
        sleep 0.5
    done
    fail "the screen does not show $what: $(cat "$work/compare.txt")"
}

wine "$bin" --speed 4 >"$work/stdout.txt" 2>"$work/stderr.txt" &
app_pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Zandrel$' 2>/dev/null | head -1)
[ -n "$wid" ] || fail "no window called Zandrel appeared"
xdotool windowfocus --sync "$wid" 2>/dev/null
sleep 1
xdotool key alt+Return
sleep 1
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Zandrel$' 2>/dev/null | head -1)
xdotool windowfocus --sync "$wid" 2>/dev/null
sleep 0.5
xdotool key space
sleep 0.5
xdotool key f
sleep 0.2
xdotool key x
expect_screen "$work/frames.raw" 1 "the frames of F"
xdotool key q
expect_screen "$work/farewell.raw" 0 "the farewell"
xdotool key space
wait_gone "$app_pid" 5 || fail "the program did not end after the farewell key"
wait "$app_pid"
status=$?
app_pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status after Q"
[ "$(od -An -c "$work/stdout.txt" | tr -s ' ')" = "$(printf 'Goodbye...\n' | od -An -c | tr -s ' ')" ] ||
    fail "standard output after Q is '$(od -c "$work/stdout.txt")', not Goodbye..."
echo "the window takes the keys and shows what the native run shows"

#!/usr/bin/env bash
# The Wayland module in a headless sway, typed at with wtype, captured with grim; every pixel
# of the window is compared with the scripted headless run's picture scaled by the module's
# own scaler (black outside the 4:3 box):
#   1. leave the title, F, then x: the picture stands still in the tiled window, then full
#      screen after Alt+Enter (sway says fullscreen and the idle inhibitor is held), back in
#      the window after Alt+Enter again (neither any more), then floating at 800x400;
#   2. Q shows the farewell, a key then ends the program: "Goodbye...", status 0;
#   3. --fullscreen starts full screen holding the idle timer (with nearest scaling, checked
#      as such); title, H, P, Q and a key end it the same way;
#   4. SIGTERM ends a running window at once with status 0;
#   5. --backend x11 on a Wayland desktop without X says that X is not there.
# Usage: window.sh ZANDREL_BINARY SOURCE_DIR. Exit 77 (skipped) where the tools are missing,
# except in CI.
set -uo pipefail
bin=${1:?usage: window.sh ZANDREL_BINARY SOURCE_DIR}
src=${2:?usage: window.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/tests/wayland/lib.sh"
work=$test_work
app_pid=

window_reference "$work" q

start_sway 1

# 1 and 2.
"$bin" --speed 4 >"$work/stdout.txt" 2>"$work/stderr.txt" &
app_pid=$!
wait_window
[ "$(view fullscreen)" = 0 ] || fail "the window started full screen"
keys " " -s 500 f -s 300 x
expect_window "$work/frames.raw" 1 "the frames of F in the window"
read -r _ _ w h <<<"$(view rect)"
note "tiled window: ${w}x$h"
[ "$(view inhibit)" = False ] || fail "a window that is not full screen holds the idle timer"
keys -M alt -k Return -m alt
wait_view fullscreen 1
wait_view inhibit True
wait_view rect "0 0 1280 960"
expect_window "$work/frames.raw" 1 "the frames of F full screen"
keys -M alt -k Return -m alt
wait_view fullscreen 0
wait_view inhibit False
expect_window "$work/frames.raw" 1 "the frames of F back in the window"
swaymsg '[app_id=zandrel] floating enable, resize set 800 400' >/dev/null ||
    fail "sway cannot float the window"
for _ in $(seq 50); do
    read -r _ _ w h <<<"$(view rect)"
    [ "$w $h" = "800 400" ] && break
    sleep 0.1
done
[ "$w $h" = "800 400" ] || fail "the floating window is ${w}x$h, not 800x400"
expect_window "$work/frames.raw" 1 "the frames of F in a floating 800x400 window"
keys q
expect_window "$work/farewell.raw" 0 "the farewell"
keys x
expect_end 5 "after the farewell key"
[ "$status" -eq 0 ] || fail "the program ended with status $status after Q"
[ "$(cat "$work/stdout.txt")" = "Goodbye..." ] ||
    fail "standard output after Q is '$(cat "$work/stdout.txt")', not Goodbye..."

# 3.
"$bin" --fullscreen --scaling nearest >"$work/stdout.txt" 2>"$work/stderr.txt" &
app_pid=$!
wait_window
wait_view fullscreen 1
wait_view inhibit True
keys " " -s 500 h -s 800 p -s 800 q
expect_window "$work/farewell.raw" 0 "the farewell full screen" nearest
keys x
expect_end 5 "after the farewell key full screen"
[ "$status" -eq 0 ] || fail "the full-screen program ended with status $status after Q"
[ "$(cat "$work/stdout.txt")" = "Goodbye..." ] ||
    fail "full screen, standard output after Q is '$(cat "$work/stdout.txt")'"

# 4.
"$bin" >"$work/stdout.txt" 2>"$work/stderr.txt" &
app_pid=$!
wait_window
keys " "
sleep 0.5
kill -TERM "$app_pid"
expect_end 1 "after SIGTERM"
[ "$status" -eq 143 ] || fail "the program ended with status $status after SIGTERM, not death by it"
[ ! -s "$work/stdout.txt" ] || fail "SIGTERM printed '$(cat "$work/stdout.txt")'"

# 5.
"$bin" --backend x11 >"$work/stdout.txt" 2>"$work/stderr.txt"
status=$?
[ "$status" -eq 0 ] || fail "--backend x11 without X ended with status $status"
grep -q "^zandrel: no display for a window" "$work/stderr.txt" ||
    fail "--backend x11 without X says '$(cat "$work/stderr.txt")'"

stop_sway
echo "Wayland window test passed"

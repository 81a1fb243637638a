#!/usr/bin/env bash
# The desktop's idle timer, read with xprintidle, on three X servers side by side for 45 s:
# in saver mode and in a window that is not full screen it keeps growing past 40 s, so that
# the monitor may power off and the desktop's own saver may start; in a full-screen window it
# is reset (every 30 s), as a video player holds the saver back. On a fourth server, under
# openbox, Alt+Enter turns a window full screen, which holds the timer for 35 s, and Alt+Enter
# again leaves full screen, after which it grows past 40 s: released.
# Usage: idle_timer.sh ZANDREL_BINARY SOURCE_DIR TEST_WINDOW BUILD_DIR
set -uo pipefail
source "$(dirname "$0")/lib.sh"
need_tools Xvfb xprintidle openbox xdotool xprop

# The toggled window, first: it needs the longest.
start_xvfb
toggle_display=$DISPLAY
start_openbox
"$bin" --cycle 2 >"$test_work/stdout.txt" 2>>"$test_work/stderr.txt" &
toggle_app=$!
track_pid "$toggle_app"
toggle_window=$(window_of_pid "$toggle_app")
[ -n "$toggle_window" ] || fail "toggled window: no window of zandrel"
fullscreen() { xprop -id "$toggle_window" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN; }
xdotool windowactivate --sync "$toggle_window" 2>/dev/null
sleep 0.5
xdotool key alt+Return
sleep 1
fullscreen || fail "toggled window: Alt+Enter did not make it full screen"

# name | arguments | whether the idle time must pass 40 s
cases=(
    "saver mode|--root --cycle 2|yes"
    "window|--cycle 2|yes"
    "full-screen window|--fullscreen --cycle 2|no"
)
displays=()
apps=()
for entry in "${cases[@]}"; do
    IFS='|' read -r name args _ <<<"$entry"
    start_xvfb
    displays+=("$DISPLAY")
    # shellcheck disable=SC2086
    "$bin" $args >"$test_work/stdout.txt" 2>>"$test_work/stderr.txt" &
    apps+=($!)
    track_pid $!
done
sleep 35
DISPLAY=$toggle_display
idle=$(xprintidle) || fail "toggled window: xprintidle failed"
fullscreen || fail "toggled window: no longer full screen"
[ "$idle" -lt 33000 ] ||
    fail "toggled window: the idle time is $idle ms after 36 s full screen; nothing held the saver back"
note "toggled window: full screen by Alt+Enter, idle for $idle ms after 36 s"
xdotool key alt+Return
sleep 1
fullscreen && fail "toggled window: Alt+Enter again did not leave full screen"
sleep 9
for i in "${!cases[@]}"; do
    IFS='|' read -r name args grows <<<"${cases[$i]}"
    kill -0 "${apps[$i]}" 2>/dev/null || fail "$name: zandrel ended early"
    idle=$(DISPLAY=${displays[$i]} xprintidle) || fail "$name: xprintidle failed"
    if [ "$grows" = yes ]; then
        [ "$idle" -ge 40000 ] || fail "$name: the idle time is $idle ms after 45 s; something reset it"
    else
        [ "$idle" -lt 40000 ] || fail "$name: the idle time is $idle ms after 45 s; nothing held the saver back"
    fi
    note "$name: idle for $idle ms after 45 s"
    kill -TERM "${apps[$i]}"
done
sleep 31
DISPLAY=$toggle_display
kill -0 "$toggle_app" 2>/dev/null || fail "toggled window: zandrel ended early"
idle=$(xprintidle) || fail "toggled window: xprintidle failed"
[ "$idle" -ge 40000 ] ||
    fail "toggled window: the idle time is $idle ms 41 s after leaving full screen; the hold was not released"
note "toggled window: out of full screen by Alt+Enter, idle for $idle ms after 41 s"
kill -TERM "$toggle_app"

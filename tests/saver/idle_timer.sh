#!/usr/bin/env bash
# The desktop's idle timer, read with xprintidle, on three X servers side by side for 45 s:
# in saver mode and in a window that is not full screen it keeps growing past 40 s, so that
# the monitor may power off and the desktop's own saver may start; in a full-screen window it
# is reset (every 30 s), as a video player holds the saver back.
# Usage: idle_timer.sh ZANDREL_BINARY SOURCE_DIR TEST_WINDOW BUILD_DIR
set -uo pipefail
source "$(dirname "$0")/lib.sh"
need_tools Xvfb xprintidle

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
    test_pids+=($!)
done
sleep 45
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

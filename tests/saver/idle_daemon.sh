#!/usr/bin/env bash
# --saver on X, as xidlehook or xautolock start it: a window of the root's size showing the
# picture at 4:3 on black, holding nothing back (xprintidle keeps growing), ended within a
# second by a key, a button or the pointer moving, with status 0 and nothing printed.
# Usage: idle_daemon.sh ZANDREL_BINARY SOURCE_DIR TEST_WINDOW BUILD_DIR
set -uo pipefail
source "$(dirname "$0")/lib.sh"
need_tools Xvfb xdotool xwininfo xprintidle xwd convert
app_pid=

start_xvfb
# name | the input that ends it
cases=(
    "a key|xdotool key x"
    "a button|xdotool click 1"
    "the pointer moving|xdotool mousemove_relative 5 5"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name input <<<"$entry"
    "$bin" --saver >"$test_work/stdout.txt" 2>"$test_work/stderr.txt" &
    app_pid=$!
    wid=$(timeout 20 xdotool search --sync --onlyvisible --class zandrel 2>/dev/null | head -1)
    [ -n "$wid" ] || fail "$name: no saver window appeared"
    sleep 2
    size=$(xwininfo -id "$wid" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
    [ "$size" = "1280x1024" ] || fail "$name: the saver's window is $size, not the root's 1280x1024"
    capture_window "$wid" "$test_work/saver.ppm" || fail "$name: cannot capture the saver"
    check_picture "$name" "$test_work/saver.ppm" --inside
    idle=$(xprintidle) || fail "xprintidle failed"
    [ "$idle" -ge 1500 ] || fail "$name: the idle time is $idle ms after 2 s of the saver"
    kill -0 "$app_pid" 2>/dev/null || fail "$name: the saver ended by itself"
    started=$(now_ms)
    $input
    expect_gone=$(gone_within "$app_pid" 10 && echo yes)
    [ "$expect_gone" = yes ] || fail "$name did not end the saver within a second"
    wait "$app_pid"
    status=$?
    app_pid=
    [ "$status" -eq 0 ] || fail "$name: the saver ended with status $status"
    [ ! -s "$test_work/stdout.txt" ] || fail "$name: the saver printed '$(cat "$test_work/stdout.txt")'"
    note "$name ended the saver in $(($(now_ms) - started)) ms"
done
echo "X idle-daemon saver test passed"

#!/usr/bin/env bash
# The X server goes away while the window runs: in the title's wait for a key, while a
# pattern draws at the normal pace, while one draws unpaced with the auto-cycle on, and in
# the farewell's wait; the server killed outright or told to stop. Each time the program must
# end within 3 seconds, with exactly one line on standard error, a status from 1 to 125 (not
# a signal: no crash, no core dump), and nothing more on standard output. Every run records:
# the recording must be in place and whole (its trailer written), with no temporary beside it.
#
# Usage: lost_display.sh ZANDREL_BINARY SOURCE_DIR [short|long]   (long: every case 5 times)
set -uo pipefail

bin=${1:?usage: lost_display.sh ZANDREL_BINARY SOURCE_DIR [short|long]}
src=${2:?usage: lost_display.sh ZANDREL_BINARY SOURCE_DIR [short|long]}
mode=${3:-short}
source "$src/tests/lib.sh"
need_tools Xvfb xdotool identify
x_leak_suppressions

case $mode in
    short) repeats=1 ;;
    long) repeats=5 ;;
    *) fail "unknown mode '$mode'" ;;
esac

# name | program arguments | keys once the window is up
cases=(
    "title||"
    "drawing|--speed 1|space c"
    "unpaced auto-cycle|--unpaced --allow-flashing 1|space h"
    "farewell||space q"
)

worst=0
for round in $(seq "$repeats"); do
    for signal in KILL TERM; do
        for entry in "${cases[@]}"; do
            IFS='|' read -r name args keys <<<"$entry"
            start_xvfb
            server=$xvfb_pid
            # shellcheck disable=SC2086
            rm -rf "$test_work/rec" && mkdir "$test_work/rec"
            "$bin" $args --record "$test_work/rec/run.gif" >"$test_work/stdout.txt" \
                2>"$test_work/stderr.txt" &
            app=$!
            track_pid "$app"
            wid=$(window_id)
            [ -n "$wid" ] || fail "$name: no window appeared"
            xdotool windowfocus --sync "$wid" >/dev/null 2>&1
            for key in $keys; do
                xdotool key "$key"
                sleep 0.3
            done
            sleep 0.5
            kill -0 "$app" 2>/dev/null || fail "$name: the program ended before the display went"
            start=$(now_ms)
            stop_pid "$server" "$signal"
            gone_within "$app" 30 || fail "$name, SIG$signal: the program still runs 3 s after the display went"
            took=$(($(now_ms) - start))
            wait "$app"
            status=$?
            [ "$status" -ge 1 ] && [ "$status" -le 125 ] ||
                fail "$name, SIG$signal: status $status (0 is success, from 128 on a signal)"
            lines=$(grep -c . "$test_work/stderr.txt")
            [ "$lines" -eq 1 ] ||
                fail "$name, SIG$signal: $lines lines on standard error, not one"
            [ -s "$test_work/stdout.txt" ] &&
                fail "$name, SIG$signal: standard output says '$(head -c 200 "$test_work/stdout.txt")'"
            check_recording "$test_work/rec" "$name, SIG$signal"
            [ "$took" -gt "$worst" ] && worst=$took
            [ "$round" -eq 1 ] &&
                note "$name, SIG$signal: status $status after $took ms: $(cat "$test_work/stderr.txt")"
        done
    done
done
note "lost display passed; the slowest end took $worst ms"

#!/usr/bin/env bash
# The X server stops answering (SIGSTOP) while zandrel runs, and a signal asks zandrel to end:
# it must be gone within 1 second in saver mode and within 2 in its own window (on the title
# screen, or drawing), dying by that signal and with nothing on standard output, while the
# server is still stopped. Every run records, and its recording must be finished: in place,
# whole, no temporary beside it. Three rounds of every case.
# Usage: hung_server.sh ZANDREL_BINARY SOURCE_DIR TEST_WINDOW BUILD_DIR
set -uo pipefail
source "$(dirname "$0")/lib.sh"
need_tools Xvfb xdotool identify python3

# name | arguments | keys once the window is up | signal | tenths of a second allowed
cases=(
    "saver, drawing|--root|-|TERM|10"
    "saver, drawing|--root --pattern E|-|HUP|10"
    "window, title screen||none|TERM|20"
    "window, drawing||space c|INT|20"
    "window, drawing unpaced|--unpaced --allow-flashing|space e|TERM|20"
)
worst=0
for round in 1 2 3; do
    for entry in "${cases[@]}"; do
        IFS='|' read -r name args keys signal allowed <<<"$entry"
        start_xvfb
        server=$xvfb_pid
        # shellcheck disable=SC2086
        rm -rf "$test_work/rec" && mkdir "$test_work/rec"
        # Through python3, so that SIGINT is not ignored, as it is for a shell's background job.
        python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])' "$bin" $args --record "$test_work/rec/run.gif" \
            >"$test_work/stdout.txt" 2>"$test_work/stderr.txt" &
        app=$!
        track_pid "$app"
        if [ "$keys" = - ]; then
            sleep 1.5
        else
            wid=$(window_id)
            [ -n "$wid" ] || fail "$name: no window appeared"
            xdotool windowfocus --sync "$wid" >/dev/null 2>&1
            [ "$keys" = none ] || for key in $keys; do xdotool key "$key"; sleep 0.3; done
            sleep 0.7
        fi
        kill -0 "$app" 2>/dev/null || fail "$name: zandrel ended before the server stopped"
        kill -STOP "$server"
        sleep 0.5
        start=$(now_ms)
        kill -"$signal" "$app"
        gone_within "$app" "$allowed"
        ended=$?
        took=$(($(now_ms) - start))
        kill -CONT "$server"
        [ "$ended" -eq 0 ] ||
            fail "$name: zandrel still runs $((allowed * 100)) ms after SIG$signal with the server stopped"
        wait "$app"
        status=$?
        [ "$status" -eq $((128 + $(kill -l "$signal"))) ] ||
            fail "$name: status $status after SIG$signal, not death by the signal"
        [ -s "$test_work/stdout.txt" ] &&
            fail "$name: standard output says '$(head -c 200 "$test_work/stdout.txt")'"
        check_recording "$test_work/rec" "$name, SIG$signal"
        stop_pid "$server"
        [ "$took" -gt "$worst" ] && worst=$took
        [ "$round" -eq 1 ] && note "$name, SIG$signal: gone after $took ms"
    done
done
note "stopped server passed; the slowest end took $worst ms"

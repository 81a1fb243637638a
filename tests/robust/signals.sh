#!/usr/bin/env bash
# Signals as daemons and shells expect them. In every mode (the scripted run in a long wait,
# recording; the window; saver mode) SIGTERM, SIGINT and SIGHUP end the run, and once it has
# cleaned up the process dies by that same signal (the shell sees 128 + N), within a second.
# A parent that left the signals blocked changes nothing, and SIGUSR1 soon after the start
# never ends the process. The recording of a stopped scripted run is finished and in place,
# with no hidden temporary beside it. A signal that the parent set to be ignored (nohup's
# SIGHUP, a shell's SIGINT for a job in the background, a parent that ignores TERM) stays
# ignored in every mode, the drawing console too: the run goes on, and another signal ends it.
# Usage: signals.sh ZANDREL_BINARY SOURCE_DIR
set -uo pipefail

bin=${1:?usage: signals.sh ZANDREL_BINARY SOURCE_DIR}
src=${2:?usage: signals.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/tests/lib.sh"
need_tools Xvfb xdotool python3
x_leak_suppressions

printf 'key space h\nwait 1000000000\n' >"$test_work/long.script"
mkdir "$test_work/rec"
# The drawing console waits on a FIFO that this script holds open and never writes.
mkfifo "$test_work/draw.fifo"
exec 7<>"$test_work/draw.fifo"

# Runs the program with the signals TERM, INT, HUP and USR1 blocked (blocked), with one of
# them ignored (ignore:HUP), or with SIGINT at its default action, which a shell's background
# job would have ignored (plain).
start() {
    local how=$1
    shift
    python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
if sys.argv[1] == "blocked":
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT, signal.SIGHUP,
                                              signal.SIGUSR1})
elif sys.argv[1].startswith("ignore:"):
    signal.signal(getattr(signal, "SIG" + sys.argv[1][7:]), signal.SIG_IGN)
os.execv(sys.argv[2], sys.argv[2:])' "$how" "$bin" "$@" \
        >"$test_work/stdout.txt" 2>"$test_work/stderr.txt" &
    app=$!
    track_pid "$app"
}

# Waits until the run is under way: the window is up, or a moment for the others.
under_way() {
    case $1 in
        window) [ -n "$(window_id)" ] || fail "$2: no window appeared"; sleep 0.3 ;;
        saver) sleep 1.5 ;;
        *) sleep 0.5 ;;
    esac
}

start_xvfb
# name | mode | arguments | launch | signal (USR1: sent early, then TERM ends the run;
# HUP>TERM: the first, which the launch ignores, changes nothing, and the second ends the run)
cases=(
    "scripted, SIGTERM|scripted|--headless --script long.script|plain|TERM"
    "scripted, SIGINT|scripted|--headless --script long.script|plain|INT"
    "scripted, SIGHUP, recording|scripted|--headless --script long.script --record rec/h.gif|plain|HUP"
    "scripted, SIGTERM, recording, blocked at start|scripted|--headless --script long.script --record rec/h.gif|blocked|TERM"
    "scripted, early SIGUSR1|scripted|--headless --script long.script|plain|USR1"
    "window, SIGTERM|window||plain|TERM"
    "window, SIGINT|window|--pattern C|plain|INT"
    "window, SIGHUP, blocked at start|window||blocked|HUP"
    "saver, SIGTERM|saver|--root --pattern E|plain|TERM"
    "saver, SIGINT|saver|--root|plain|INT"
    "saver, SIGHUP|saver|--root|plain|HUP"
    "saver, SIGTERM, blocked at start|saver|--root|blocked|TERM"
    "saver, early SIGUSR1|saver|--root|plain|USR1"
    "saver, early SIGUSR1, blocked at start|saver|--root|blocked|USR1"
    "scripted, SIGHUP ignored as by nohup|scripted|--headless --script long.script|ignore:HUP|HUP>TERM"
    "scripted, SIGINT ignored as for a background job|scripted|--headless --script long.script|ignore:INT|INT>HUP"
    "window, SIGINT ignored|window||ignore:INT|INT>TERM"
    "window, SIGHUP ignored|window||ignore:HUP|HUP>INT"
    "saver, SIGTERM ignored|saver|--root|ignore:TERM|TERM>INT"
    "saver, SIGHUP ignored|saver|--root|ignore:HUP|HUP>TERM"
    "drawing console, SIGHUP ignored|scripted|--draw draw.fifo|ignore:HUP|HUP>TERM"
    "drawing console, SIGTERM ignored|scripted|--draw draw.fifo|ignore:TERM|TERM>INT"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name mode args how signal <<<"$entry"
    if [ "$mode" != scripted ] && ! window_module_built; then
        note "$name: skipped, the build has no window module"
        continue
    fi
    rm -rf "$test_work/rec" && mkdir "$test_work/rec"
    cd "$test_work" || fail "cannot enter the scratch folder"
    # shellcheck disable=SC2086
    start "$how" $args
    if [ "$signal" = USR1 ]; then
        # Early: the moment the program's handler is in place (its first act, before the
        # options are read; the kernel lists it as caught), or at once while the parent's mask
        # holds it back. A fixed pause would send it before main under a slow start-up (a
        # sanitizer's), when the default action still stands.
        for _ in $(seq 500); do
            [ "$(readlink "/proc/$app/exe" 2>/dev/null)" = "$bin" ] && break
            sleep 0.01
        done
        if [ "$how" = plain ]; then
            for _ in $(seq 1000); do
                caught=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$app/status" 2>/dev/null)
                [ -n "$caught" ] && (((0x$caught >> ($(kill -l USR1) - 1)) & 1)) && break
                sleep 0.005
            done
        fi
        kill -USR1 "$app"
        under_way "$mode" "$name"
        kill -0 "$app" 2>/dev/null || fail "$name: SIGUSR1 ended the program"
        signal=TERM
    elif [[ $signal == *'>'* ]]; then
        under_way "$mode" "$name"
        kill -"${signal%%>*}" "$app"
        under_way "$mode" "$name"
        sleep 0.5
        kill -0 "$app" 2>/dev/null ||
            fail "$name: SIG${signal%%>*}, ignored by the parent, ended the program"
        signal=${signal#*>}
    else
        under_way "$mode" "$name"
        kill -0 "$app" 2>/dev/null || fail "$name: the program ended before the signal"
    fi
    begin=$(now_ms)
    kill -"$signal" "$app"
    gone_within "$app" 10 || fail "$name: still running 1 s after SIG$signal"
    took=$(($(now_ms) - begin))
    wait "$app"
    status=$?
    want=$((128 + $(kill -l "$signal")))
    [ "$status" -eq "$want" ] ||
        fail "$name: status $status after SIG$signal, not death by it ($want)"
    if [[ $args == *--record* ]]; then
        left=$(cd rec && ls -A | grep -vx h.gif)
        [ -z "$left" ] && [ -s rec/h.gif ] || fail "$name: rec/ holds '$(ls -A rec)', not h.gif alone"
        [ "$(tail -c 1 rec/h.gif | od -An -c | tr -d ' ')" = ";" ] ||
            fail "$name: the recording has no GIF trailer"
    fi
    note "$name: died by SIG$signal after $took ms"
done
note "signals passed"

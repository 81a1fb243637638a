#!/usr/bin/env bash
# The Wayland module where the desktop is broken:
#   1. no compositor at WAYLAND_DISPLAY, or a socket there that is not one (it never accepts,
#      accepts and says nothing, or sends random bytes): one line saying so, the name quoted
#      with what would steer a terminal escaped, within the five seconds the compositor has
#      to answer; the window run then prints its two lines for a machine without the graphics
#      mode (status 0), the saver ends (status 1);
#   2. the compositor killed while a pattern runs, in the window and in the saver: one line,
#      "lost the connection to the Wayland compositor", status 1 within 3 s;
#   3. a virtual keyboard that comes and goes between keys, 20 times: the keys still arrive
#      and the program ends as usual.
# An output that goes away is output_gone.sh. Never a crash: every status is checked.
# Usage: broken.sh ZANDREL_BINARY SOURCE_DIR
set -uo pipefail
bin=${1:?usage: broken.sh ZANDREL_BINARY SOURCE_DIR}
src=${2:?usage: broken.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/tests/wayland/lib.sh"
work=$test_work
app_pid=
printf "Do you here something in the title 'Zandrel' that tells\nyou something?\n" >"$work/two-lines"

# 1. Side by side, each in a runtime folder of its own: what | the socket's kind (none:
# nothing there) | WAYLAND_DISPLAY | the line.
export XDG_RUNTIME_DIR=$work
unset DISPLAY
cases=(
    "no compositor|none|zandrel-none|no Wayland compositor (WAYLAND_DISPLAY='zandrel-none'): No such file or directory"
    "no compositor, a name that steers a terminal|none|"$'zandrel-\e]0;owned\a'"|no Wayland compositor (WAYLAND_DISPLAY='zandrel-\\x1b]0;owned\\x07'): No such file or directory"
    "a socket that never accepts|listen|zandrel-none|the Wayland compositor (WAYLAND_DISPLAY='zandrel-none') does not answer"
    "a socket that says nothing|silent|zandrel-none|the Wayland compositor (WAYLAND_DISPLAY='zandrel-none') does not answer"
    "a socket that sends random bytes|random|zandrel-none|the Wayland compositor (WAYLAND_DISPLAY='zandrel-none') does not answer"
)
runs=()
for i in "${!cases[@]}"; do
    IFS='|' read -r name kind display _ <<<"${cases[$i]}"
    mkdir -m 700 "$work/run$i"
    if [ "$kind" != none ]; then
        python3 "$src/tests/wayland/not_compositor.py" "$work/run$i/$display" "$kind" &
        track_pid $!
        for _ in $(seq 50); do
            [ -S "$work/run$i/$display" ] && break
            sleep 0.1
        done
    fi
    for args in "" "--saver"; do
        out="$work/run$i/out${args:+-saver}"
        # shellcheck disable=SC2086
        (
            started=$(now_ms)
            XDG_RUNTIME_DIR=$work/run$i WAYLAND_DISPLAY=$display timeout 30 "$bin" $args \
                >"$out.stdout" 2>"$out.stderr"
            echo "$? $(($(now_ms) - started))" >"$out.status"
        ) &
        runs+=($!)
    done
done
wait "${runs[@]}"
for i in "${!cases[@]}"; do
    IFS='|' read -r name kind _ line <<<"${cases[$i]}"
    for args in "" "--saver"; do
        out="$work/run$i/out${args:+-saver}"
        read -r status took <"$out.status"
        expected=0
        [ -n "$args" ] && expected=1
        [ "$status" -eq "$expected" ] || fail "$name, '$args': status $status, not $expected"
        [ "$took" -le 8000 ] || fail "$name, '$args': ended after $took ms, not within 8 s"
        [ "$(cat "$out.stderr")" = "zandrel: $line" ] ||
            fail "$name, '$args': standard error is '$(od -c "$out.stderr")'"
        if [ -z "$args" ]; then
            cmp -s "$out.stdout" "$work/two-lines" ||
                fail "$name: standard output is '$(cat "$out.stdout")'"
        fi
        note "$name, '$args': status $status after $took ms"
    done
done

# 2.
for args in "--cycle 2 --pattern E" "--saver"; do
    start_sway 1
    # shellcheck disable=SC2086
    "$bin" $args >"$work/stdout.txt" 2>"$work/stderr.txt" &
    app_pid=$!
    [ -z "${args##--saver*}" ] || { wait_window && keys " "; }
    sleep 2
    kill -0 "$app_pid" 2>/dev/null || fail "'$args' ended before the compositor went"
    kill -KILL "$sway_pid"
    expect_end 3 "'$args' after the compositor was killed"
    [ "$status" -eq 1 ] || fail "'$args': status $status after the compositor went, not 1"
    [ "$(cat "$work/stderr.txt")" = "zandrel: lost the connection to the Wayland compositor" ] ||
        fail "'$args': standard error is '$(cat "$work/stderr.txt")' after the compositor went"
    stop_sway
done

# 3.
start_sway 1
"$bin" --cycle 2 >"$work/stdout.txt" 2>"$work/stderr.txt" &
app_pid=$!
wait_window
# Patterns that read the keys as they run (S, F and A finish their run first).
letters=(h v b c e x)
for round in $(seq 20); do
    timeout 10 wtype -s 150 "${letters[round % 6]}" || fail "wtype failed in round $round"
    kill -0 "$app_pid" 2>/dev/null || fail "zandrel ended in round $round of the keyboards"
done
keys q -s 800 x
expect_end 5 "after 20 keyboards and Q"
[ "$status" -eq 0 ] || fail "after 20 keyboards the program ended with status $status"
[ "$(cat "$work/stdout.txt")" = "Goodbye..." ] ||
    fail "after 20 keyboards standard output is '$(cat "$work/stdout.txt")'"
stop_sway

echo "Wayland broken-environment test passed"

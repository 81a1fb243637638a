#!/usr/bin/env bash
# The Wayland module where the desktop is broken:
#   1. no compositor at WAYLAND_DISPLAY: one line saying so, the name quoted with what would
#      steer a terminal escaped; the window run then prints its two lines for a machine
#      without the graphics mode (status 0), the saver ends (status 1);
#   2. the compositor killed while a pattern runs, in the window and in the saver: one line,
#      "lost the connection to the Wayland compositor", status 1 within 3 s;
#   3. one of two outputs disabled under the window and under the saver: both go on (the
#      window moves, the saver keeps the other output), and end as usual on a key;
#   4. a virtual keyboard that comes and goes between keys, 20 times: the keys still arrive
#      and the program ends as usual.
# Never a crash: every status is checked.
# Usage: broken.sh ZANDREL_BINARY SOURCE_DIR
set -uo pipefail
bin=${1:?usage: broken.sh ZANDREL_BINARY SOURCE_DIR}
src=${2:?usage: broken.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/tests/wayland/lib.sh"
work=$test_work
app_pid=
printf "Do you here something in the title 'Zandrel' that tells\nyou something?\n" >"$work/two-lines"

# 1.
export XDG_RUNTIME_DIR=$work
unset DISPLAY
# name | as the line shows it
names=(
    "zandrel-none|zandrel-none"
    $'zandrel-\e]0;owned\a|zandrel-\\x1b]0;owned\\x07'
)
for entry in "${names[@]}"; do
    IFS='|' read -r name shown <<<"$entry"
    for args in "" "--saver"; do
        # shellcheck disable=SC2086
        WAYLAND_DISPLAY=$name "$bin" $args >"$work/stdout.txt" 2>"$work/stderr.txt"
        status=$?
        expected=0
        [ -n "$args" ] && expected=1
        [ "$status" -eq "$expected" ] || fail "no compositor, '$args': status $status, not $expected"
        [ "$(head -1 "$work/stderr.txt")" = "zandrel: no Wayland compositor (WAYLAND_DISPLAY='$shown'): No such file or directory" ] ||
            fail "no compositor, '$args': standard error is '$(od -c "$work/stderr.txt")'"
        [ "$(wc -l <"$work/stderr.txt")" -eq 1 ] || fail "no compositor: more than one line of reasons"
        if [ -z "$args" ]; then
            cmp -s "$work/stdout.txt" "$work/two-lines" ||
                fail "no compositor: standard output is '$(cat "$work/stdout.txt")'"
        fi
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
for args in "--cycle 2" "--saver"; do
    start_sway 2
    # shellcheck disable=SC2086
    "$bin" $args >"$work/stdout.txt" 2>"$work/stderr.txt" &
    app_pid=$!
    [ "$args" = "--saver" ] || wait_window
    sleep 1
    swaymsg output HEADLESS-1 disable >/dev/null || fail "sway cannot disable HEADLESS-1"
    sleep 1.5
    kill -0 "$app_pid" 2>/dev/null ||
        fail "'$args' ended when an output went: $(cat "$work/stderr.txt")"
    if [ "$args" = "--saver" ]; then
        keys x
        expect_end 2 "the saver after a key on the output left"
        [ "$status" -eq 0 ] || fail "the saver ended with status $status after an output went"
    else
        wait_window
        keys " " -s 500 q -s 800 x
        expect_end 5 "the window after Q on the output left"
        [ "$status" -eq 0 ] || fail "the window ended with status $status after an output went"
        [ "$(cat "$work/stdout.txt")" = "Goodbye..." ] ||
            fail "after an output went, standard output is '$(cat "$work/stdout.txt")'"
    fi
    [ ! -s "$work/stderr.txt" ] || fail "'$args': an output going said '$(cat "$work/stderr.txt")'"
    stop_sway
done

# 4.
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

#!/usr/bin/env bash
# An output that goes away under the window and under the saver: both go on (the window moves
# to the output left and shows the farewell there after Q, the saver keeps that output
# covered) and end as usual on a key.
#
# A headless sway cannot lose an output here: `output NAME disable` answers success and fails
# to commit, and there is no `unplug`. So the program runs in a sway nested in the headless
# one, whose outputs are windows there: closing one of those windows removes that output. The
# nested sway's own list of outputs must show it gone, else the test cannot see the event and
# is skipped, saying so.
# Usage: output_gone.sh ZANDREL_BINARY SOURCE_DIR
set -uo pipefail
bin=${1:?usage: output_gone.sh ZANDREL_BINARY SOURCE_DIR}
src=${2:?usage: output_gone.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/tests/wayland/lib.sh"
work=$test_work
app_pid=
nested_pid=

window_reference "$work" q
start_sway 1 2560x960
outer_sock=$SWAYSOCK
outer_socket=$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY

# Starts a sway with two outputs, windows in the headless one, and points WAYLAND_DISPLAY,
# XDG_RUNTIME_DIR and SWAYSOCK at it.
start_nested_sway() {
    sway_runtime_folder nested_run nested
    printf 'default_border none\ndefault_floating_border none\n' >"$nested_run/config"
    chmod 644 "$nested_run/config"
    env -i PATH=/usr/bin:/bin HOME="$nested_run" XDG_RUNTIME_DIR="$nested_run" \
        WAYLAND_DISPLAY="$outer_socket" WLR_BACKENDS=wayland WLR_WL_OUTPUTS=2 \
        WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${sway_as[@]}" sway -c "$nested_run/config" \
        >>"$test_work/nested.log" 2>&1 &
    nested_pid=$!
    track_pid "$nested_pid"
    local _ socket
    for _ in $(seq 100); do
        socket=$(find "$nested_run" -maxdepth 1 -name 'sway-ipc.*.sock' 2>/dev/null | head -1)
        if [ -S "$nested_run/wayland-1" ] && [ -n "$socket" ] &&
            [ "$(SWAYSOCK=$socket outputs)" = "WL-1 WL-2" ]; then
            export XDG_RUNTIME_DIR=$nested_run WAYLAND_DISPLAY=wayland-1 SWAYSOCK=$socket
            return 0
        fi
        if ! kill -0 "$nested_pid" 2>/dev/null; then
            note "skipped: a sway nested in the headless one does not start, so no output can go away: $(tail -3 "$test_work/nested.log")"
            exit 77
        fi
        sleep 0.1
    done
    note "skipped: the nested sway shows the outputs '$(SWAYSOCK=$socket outputs)', not WL-1 and WL-2"
    exit 77
}

stop_nested_sway() {
    stop_pid "$nested_pid"
    rm -rf "$nested_run"
}

# The nested sway's outputs, by name.
outputs() {
    swaymsg -t get_outputs -r 2>/dev/null |
        python3 -c 'import json, sys; print(" ".join(sorted(o["name"] for o in json.load(sys.stdin))))' 2>/dev/null
}

# The output the Zandrel window is on.
window_output() {
    swaymsg -t get_tree -r 2>/dev/null | python3 -c '
import json, sys
def walk(n, output):
    if n.get("type") == "output":
        output = n["name"]
    if n.get("app_id") == "zandrel":
        return output
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        found = walk(c, output)
        if found:
            return found
print(walk(json.load(sys.stdin), None) or "")'
}

# Closes the headless sway's window that is the nested sway's output NAME: that output goes.
# Skips the test when the nested sway still has it 3 s later.
remove_output() {
    SWAYSOCK=$outer_sock swaymsg "[title=\"wlroots - $1\"] kill" >/dev/null ||
        fail "the headless sway has no window for $1"
    local _
    for _ in $(seq 30); do
        [[ " $(outputs) " == *" $1 "* ]] || return 0
        sleep 0.1
    done
    note "skipped: the output $1 is still there 3 s after its window was closed, so the event cannot be seen"
    exit 77
}

for args in "--cycle 2" "--saver"; do
    start_nested_sway
    # shellcheck disable=SC2086
    "$bin" $args >"$work/stdout.txt" 2>"$work/stderr.txt" &
    app_pid=$!
    gone=WL-1
    if [ "$args" != --saver ]; then
        wait_window
        gone=$(window_output)
        [ -n "$gone" ] || fail "no output holds the window"
    fi
    sleep 1
    remove_output "$gone"
    left=$(outputs)
    note "'$args': $gone gone, $left left"
    sleep 1.5
    kill -0 "$app_pid" 2>/dev/null ||
        fail "'$args' ended when an output went: $(cat "$work/stderr.txt")"
    if [ "$args" = "--saver" ]; then
        grim -t ppm -o "$left" "$work/saver.ppm" || fail "grim cannot capture $left"
        saver_covers "$work/saver.ppm" || fail "the saver does not cover $left after $gone went"
        keys x
        expect_end 2 "the saver after a key on the output left"
        [ "$status" -eq 0 ] || fail "the saver ended with status $status after an output went"
    else
        wait_window
        [ "$(window_output)" = "$left" ] || fail "the window is on '$(window_output)', not $left"
        keys " " -s 500 q
        expect_window "$work/farewell.raw" 0 "the farewell on $left"
        keys x
        expect_end 5 "the window after Q on the output left"
        [ "$status" -eq 0 ] || fail "the window ended with status $status after an output went"
        [ "$(cat "$work/stdout.txt")" = "Goodbye..." ] ||
            fail "after an output went, standard output is '$(cat "$work/stdout.txt")'"
    fi
    [ ! -s "$work/stderr.txt" ] || fail "'$args': an output going said '$(cat "$work/stderr.txt")'"
    stop_nested_sway
done

stop_sway
echo "Wayland output test passed"

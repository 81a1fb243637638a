#!/usr/bin/env bash
# The desktop's idle timer under a headless sway, as swayidle sees it:
#   window                   its timeout fires
#   full screen              it does not (the window holds the idle inhibitor)
#   full screen, then back   it fires (the inhibitor went with full screen)
#   --saver from swayidle    it fires and starts the saver on every output; a key ends the
#                            saver within a second with status 0, and swayidle's resume runs
#   two savers from it       the second ends at once with one line and status 0, the first
#                            goes on, and one key ends it: no saver is left
# Usage: idle.sh ZANDREL_BINARY SOURCE_DIR
set -uo pipefail
bin=${1:?usage: idle.sh ZANDREL_BINARY SOURCE_DIR}
src=${2:?usage: idle.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/tests/wayland/lib.sh"
need_tools swayidle
work=$test_work
app_pid=
idle_pid=

start_sway 1

# appears FILE MS: waits up to MS milliseconds for the file to be there.
appears() {
    local _
    for _ in $(seq $(($2 / 50))); do
        [ -e "$1" ] && return 0
        sleep 0.05
    done
    return 1
}

# Starts swayidle with a 2 s timeout that leaves a file, then waits for the given seconds.
idle_fires_within() {
    rm -f "$work/fired"
    swayidle timeout 2 "touch '$work/fired'" >>"$work/swayidle.log" 2>&1 &
    idle_pid=$!
    track_pid "$idle_pid"
    sleep "$1"
    stop_pid "$idle_pid"
    [ -e "$work/fired" ]
}

# name | arguments | Alt+Enter first | whether the timeout fires
cases=(
    "window|--cycle 2|no|yes"
    "full screen|--fullscreen --cycle 2|no|no"
    "full screen, then back|--fullscreen --cycle 2|yes|yes"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name args toggle fires <<<"$entry"
    # shellcheck disable=SC2086
    "$bin" $args >"$work/stdout.txt" 2>"$work/stderr.txt" &
    app_pid=$!
    wait_window
    if [ "$toggle" = yes ]; then
        wait_view inhibit True
        keys -M alt -k Return -m alt
        wait_view fullscreen 0
    fi
    if idle_fires_within 5; then got=yes; else got=no; fi
    [ "$got" = "$fires" ] || fail "$name: swayidle's timeout fired: $got, expected $fires"
    note "$name: the idle timeout fired: $got"
    kill -0 "$app_pid" 2>/dev/null || fail "$name: zandrel ended early"
    stop_pid "$app_pid"
    app_pid=
done

# The saver as swayidle starts it, waiting for it (-w), with a resume command.
rm -f "$work/fired" "$work/status" "$work/resumed"
swayidle -w timeout 2 "touch '$work/fired'; '$bin' --saver >'$work/saver.txt' 2>&1; echo \$? >'$work/status'" \
    resume "touch '$work/resumed'" >>"$work/swayidle.log" 2>&1 &
idle_pid=$!
track_pid "$idle_pid"
appears "$work/fired" 10000 || fail "--saver: swayidle's timeout did not fire"
sleep 2
[ -e "$work/status" ] && fail "the saver ended by itself: $(cat "$work/saver.txt")"
# The saver covers the output.
grim -t ppm "$work/saver.ppm" || fail "grim cannot capture the saver"
saver_covers "$work/saver.ppm" 1280x960 || fail "the saver does not cover the output"
timeout 20 wtype -s 300 x || fail "wtype failed"
typed=$(now_ms)
appears "$work/status" 1500 || fail "a key did not end the saver within 1.5 s"
ended=$(($(now_ms) - typed))
[ "$ended" -le 1000 ] || fail "the saver took $ended ms to end after the key"
[ "$(cat "$work/status")" = 0 ] || fail "the saver ended with status $(cat "$work/status")"
[ ! -s "$work/saver.txt" ] || fail "the saver printed '$(cat "$work/saver.txt")'"
appears "$work/resumed" 2000 || fail "swayidle's resume did not run after the saver ended"
note "--saver: fired, ended $ended ms after the key, resume ran"
stop_pid "$idle_pid"

# Two timeouts that each start a saver, without -w so that the second runs while the first
# shows. Each command notes when it started and ended (ms), and the status.
saver_command() {
    echo "echo \$((\$(date +%s%N) / 1000000)) >'$work/$1.start'; '$bin' --saver >'$work/$1.txt' 2>&1;" \
        "echo \$? \$((\$(date +%s%N) / 1000000)) >'$work/$1.status'"
}
swayidle timeout 2 "$(saver_command first)" timeout 4 "$(saver_command second)" \
    >>"$work/swayidle.log" 2>&1 &
idle_pid=$!
track_pid "$idle_pid"
appears "$work/second.start" 15000 || fail "two savers: swayidle's second timeout did not fire"
appears "$work/second.status" 3000 ||
    fail "a second saver on the desktop did not end within 3 s: both show, and a key ends one"
read -r status ended <"$work/second.status"
took=$((ended - $(cat "$work/second.start")))
[ "$status" -eq 0 ] || fail "the second saver ended with status $status, not 0"
[ "$(wc -l <"$work/second.txt")" -eq 1 ] &&
    grep -qx "zandrel: another zandrel --saver (process [0-9]*) covers this desktop already; this one ends" \
        "$work/second.txt" || fail "the second saver said '$(cat "$work/second.txt")'"
[ ! -e "$work/first.status" ] || fail "the first saver ended when the second started"
keys x
appears "$work/first.status" 1000 || fail "a key did not end the first saver within a second"
read -r status _ <"$work/first.status"
[ "$status" -eq 0 ] || fail "the first saver ended with status $status"
note "two savers: the second ended after $took ms, '$(cat "$work/second.txt")'; one key ended the first"
stop_pid "$idle_pid"

stop_sway
echo "Wayland idle test passed"

#!/usr/bin/env bash
# The desktop's idle timer under a headless sway, as swayidle sees it:
#   window                   its timeout fires
#   full screen              it does not (the window holds the idle inhibitor)
#   full screen, then back   it fires (the inhibitor went with full screen)
#   --saver from swayidle    it fires and starts the saver on every output; a key ends the
#                            saver within a second with status 0, and swayidle's resume runs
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
for _ in $(seq 100); do
    [ -e "$work/fired" ] && break
    sleep 0.1
done
[ -e "$work/fired" ] || fail "--saver: swayidle's timeout did not fire"
sleep 2
[ -e "$work/status" ] && fail "the saver ended by itself: $(cat "$work/saver.txt")"
# The saver covers the output: a capture shows no black.
grim -t ppm "$work/saver.ppm" || fail "grim cannot capture the saver"
python3 - "$work/saver.ppm" <<'PY' || fail "the saver does not cover the output"
import sys
data = open(sys.argv[1], 'rb').read()
header = data.split(b'\n', 3)
width, height = map(int, header[1].split())
pixels = header[3]
assert (width, height) == (1280, 960), (width, height)
rows_lit = sum(1 for y in range(0, height, 8)
               if any(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3] != b'\0\0\0'
                      for x in range(0, width, 8)))
sys.exit(0 if rows_lit > height // 8 // 2 else 1)
PY
timeout 20 wtype -s 300 x || fail "wtype failed"
typed=$(now_ms)
for _ in $(seq 30); do
    [ -e "$work/status" ] && break
    sleep 0.05
done
[ -e "$work/status" ] || fail "a key did not end the saver within 1.5 s"
ended=$(($(now_ms) - typed))
[ "$ended" -le 1000 ] || fail "the saver took $ended ms to end after the key"
[ "$(cat "$work/status")" = 0 ] || fail "the saver ended with status $(cat "$work/status")"
[ ! -s "$work/saver.txt" ] || fail "the saver printed '$(cat "$work/saver.txt")'"
for _ in $(seq 40); do
    [ -e "$work/resumed" ] && break
    sleep 0.05
done
[ -e "$work/resumed" ] || fail "swayidle's resume did not run after the saver ended"
note "--saver: fired, ended $ended ms after the key, resume ran"
stop_pid "$idle_pid"

stop_sway
echo "Wayland idle test passed"

#!/usr/bin/env bash
# zandrel.scr /s under wine on a virtual X display (1280x1024, so the 4:3 picture has black
# bands above and below):
#   1. it covers the screen with the picture at 4:3 on black, and what it shows is the native
#      scripted run's picture of the same pattern at one of its steps;
#   2. the person in front of it: a mouse move of 2 pixels leaves it running, one of 20
#      pixels, a key and a mouse button each end it within 1 s with status 0.
# The settings file (one pattern, H, no cycle) is written here, as the dialog writes it.
# Usage: saver.sh WINDOWS_ZANDREL_EXE NATIVE_BUILD SOURCE_DIR
set -uo pipefail
bin=${1:?usage: saver.sh ZANDREL_EXE NATIVE_BUILD SOURCE_DIR}
native=${2:?}
src=${3:?}
source "$src/tests/windows/lib.sh"
work=$robust_work
compare="$native/zandrel-window-compare"
[ -x "$compare" ] || fail "no $compare in the native build"
start_xvfb

settings_dir="$(appdata_dir)/Zandrel"
mkdir -p "$settings_dir"
printf 'pattern=H\r\ncycle=0\r\nsquare-pixels=no\r\n' >"$settings_dir/settings.txt"

# The references: H from its start, a snapshot at every poll of both its passes.
{
    printf 'wait 1\nkey space h\n'
    for i in $(seq 1 520); do printf 'wait 1\nsnap %03d.raw\n' "$i"; done
} >"$work/reference.script"
mkdir -p "$work/reference"
(cd "$work/reference" && "$native/zandrel" --headless --script ../reference.script 0 \
    >/dev/null 2>&1) || fail "the native reference run failed"

saver_pid=
start_saver() {
    xdotool mousemove 640 512
    wine "$scr" /s >"$work/saver-out.txt" 2>"$work/saver-err.txt" &
    saver_pid=$!
    robust_pids+=("$saver_pid")
    local wid
    wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Zandrel$' 2>/dev/null | head -1)
    [ -n "$wid" ] || fail "no saver window appeared"
    # Its first pictures, and the mouse where it was at the start.
    sleep 1
    kill -0 "$saver_pid" 2>/dev/null || fail "the saver ended by itself"
}

# 1.
start_saver
matched=
for attempt in 1 2 3 4 5; do
    xwd -root -silent >"$work/screen.xwd" && convert "$work/screen.xwd" "$work/screen.ppm" ||
        fail "cannot capture the screen"
    python3 "$src/tests/saver/picture_box.py" "$work/screen.ppm" --inside >"$work/box.txt" 2>&1 ||
        fail "the saver does not fill a 4:3 box on black: $(cat "$work/box.txt")"
    for reference in "$work"/reference/*.raw; do
        if "$compare" "$work/screen.ppm" "$reference" 1 >/dev/null 2>&1; then
            matched=$(basename "$reference")
            break 2
        fi
    done
    sleep 0.3
done
[ -n "$matched" ] || fail "the screen shows none of H's steps ($attempt captures)"
echo "the screen shows H at step ${matched%.raw}"
stop_pid "$saver_pid" KILL

# 2.
ends_on() {
    local what=$1
    shift
    start_saver
    local started
    started=$(now_ms)
    "$@"
    if [ "$what" = "a 2 px move" ]; then
        sleep 1.5
        kill -0 "$saver_pid" 2>/dev/null || fail "$what ended the saver"
        stop_pid "$saver_pid" KILL
        return
    fi
    wait_gone "$saver_pid" 1 || fail "$what did not end the saver within 1 s"
    wait "$saver_pid"
    local status=$?
    [ "$status" -eq 0 ] || fail "$what ended the saver with status $status"
    echo "$what ended the saver in $(($(now_ms) - started)) ms"
}
ends_on "a 2 px move" xdotool mousemove_relative 2 0
ends_on "a 20 px move" xdotool mousemove_relative 20 0
ends_on "a key" xdotool key x
ends_on "a button" xdotool click 1

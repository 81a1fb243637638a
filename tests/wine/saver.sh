#!/usr/bin/env bash
# zandrel.scr /s under wine on a virtual X display (1280x1024, so the 4:3 picture has black
# bands above and below):
#   1. it covers the screen with the picture at 4:3 on black, and what it shows is the native
#      scripted run's picture of the same pattern at one of its steps;
#   2. the person in front of it: a mouse move of 2 pixels leaves it running, one of 9 or 20
#      pixels, a key, a mouse button and a turn of the wheel (either way) each end it within
#      1 s with status 0; so does a key after another program took the foreground (the saver
#      is no longer active, so the key goes to that program); so does a key
#      zandrel.exe --saver, the saver an idle program starts.
# The settings file (one pattern, H, no cycle) is written here, as the dialog writes it.
# Usage: saver.sh WINDOWS_ZANDREL_EXE NATIVE_BUILD SOURCE_DIR
set -uo pipefail
bin=${1:?usage: saver.sh ZANDREL_EXE NATIVE_BUILD SOURCE_DIR}
native=${2:?}
src=${3:?}
source "$src/tests/wine/lib.sh"
work=$robust_work
[ -x "$native/zandrel-window-compare" ] || fail "no zandrel-window-compare in $native"
start_xvfb

settings_dir="$(appdata_dir)/Zandrel"
mkdir -p "$settings_dir"
printf 'pattern=H\r\ncycle=0\r\nsquare-pixels=no\r\n' >"$settings_dir/settings.txt"

reference_steps H "$work/h"

# 1.
start_saver /s
step=$(screen_shows_step "$work/h") || fail "the screen shows none of H's steps"
"$native/zandrel-window-compare" --box "$work/screen.ppm" --inside >"$work/box.txt" 2>&1 ||
    fail "the saver does not show a 4:3 box on black: $(cat "$work/box.txt")"
echo "the screen shows H at step $step"
stop_pid "$saver_pid" KILL

# 2.
saver_args=(/s)
ends_on() {
    local what=$1
    shift
    start_saver "${saver_args[@]}"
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
# Another program's window takes the foreground, then a key.
parent_exe="$test_helpers/zandrel-test-parent.exe"
[ -x "$parent_exe" ] || fail "no $parent_exe"
foreground_then_key() {
    : >"$work/foreground.txt"
    wine "$parent_exe" foreground >"$work/foreground.txt" 2>/dev/null &
    track_pid $!
    local _
    for _ in $(seq 100); do
        grep -q foreground "$work/foreground.txt" && break
        sleep 0.1
    done
    grep -q foreground "$work/foreground.txt" || fail "the other program did not get the foreground"
    xdotool key x
}
ends_on "a 2 px move" xdotool mousemove_relative 2 0
ends_on "a 9 px move" xdotool mousemove_relative 9 0
ends_on "a 20 px move" xdotool mousemove_relative 20 0
ends_on "a key" xdotool key x
ends_on "a button" xdotool click 1
ends_on "a wheel turn" xdotool click 5
ends_on "a sideways wheel turn" xdotool click 6
ends_on "a key after another program took the foreground" foreground_then_key
saver_program=$bin
saver_args=(--saver)
ends_on "a key (zandrel.exe --saver)" xdotool key x

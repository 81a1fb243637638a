#!/usr/bin/env bash
# zandrel.scr's settings under wine: /c (and no argument) shows the dialog; Return takes what
# it shows and Escape leaves the file alone, each ending with status 0; what was saved is
# read by /s: with pattern C and square pixels chosen in the dialog, the screen shows C's
# picture at 8:5 on black. A bad /c:HWND is status 2.
# Usage: settings.sh WINDOWS_ZANDREL_EXE NATIVE_BUILD SOURCE_DIR
set -uo pipefail
bin=${1:?usage: settings.sh ZANDREL_EXE NATIVE_BUILD SOURCE_DIR}
native=${2:?}
src=${3:?}
source "$src/tests/wine/lib.sh"
work=$robust_work
start_xvfb
settings="$(appdata_dir)/Zandrel/settings.txt"
rm -f "$settings"

# Shows the dialog with the given arguments, types the keys into it, and expects it gone with
# status 0 within 5 s.
dialog() {
    local keys=$1
    shift
    wine "$scr" "$@" >"$work/dialog-out.txt" 2>"$work/dialog-err.txt" &
    local pid=$!
    track_pid "$pid"
    local wid
    wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Zandrel settings$' 2>/dev/null |
        head -1)
    [ -n "$wid" ] || fail "no settings dialog appeared for '$*'"
    xdotool windowfocus --sync "$wid" 2>/dev/null
    sleep 0.5
    local key
    for key in $keys; do
        xdotool key "$key"
        sleep 0.2
    done
    wait_gone "$pid" 5 || fail "the dialog ('$*') is still there after $keys"
    wait "$pid"
    local status=$?
    [ "$status" -eq 0 ] || fail "the dialog ('$*') ended with status $status after $keys"
}

# Escape: nothing saved. Return with the defaults shown: they are saved.
dialog "Escape" /c
[ ! -e "$settings" ] || fail "Escape saved the settings"
dialog "Return"
[ "$(tr -d '\r' <"$settings")" = "$(printf 'pattern=random\ncycle=10\nsquare-pixels=no')" ] ||
    fail "the defaults were saved as: $(cat "$settings")"

# The pattern list takes a letter, the seconds are selected on entering, space ticks the box.
dialog "c Tab 0 Tab space Return" /c:0
[ "$(tr -d '\r' <"$settings")" = "$(printf 'pattern=C\ncycle=0\nsquare-pixels=yes')" ] ||
    fail "the dialog saved: $(cat "$settings")"

reference_steps C "$work/c"
start_saver /s
step=$(screen_shows_step "$work/c" --square-pixels) ||
    fail "/s does not show C at 8:5 after the dialog chose it"
"$native/zandrel-window-compare" --box "$work/screen.ppm" --square-pixels --inside \
    >"$work/box.txt" 2>&1 || fail "/s is not 8:5 on black: $(cat "$work/box.txt")"
echo "/s shows C at step $step at 8:5, as the dialog saved"
stop_pid "$saver_pid" KILL

wine "$scr" /c:window >"$work/dialog-out.txt" 2>"$work/dialog-err.txt"
status=$?
[ "$status" -eq 2 ] || fail "/c:window gave status $status"

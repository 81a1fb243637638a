#!/usr/bin/env bash
# Names outside the ANSI code page (wine's is 1252, as a Western Windows's) under wine, against
# the native build: each run of the table below gives the same status, standard output and
# error, and the same files by name and by byte as the native one:
#   - snapshots named ünï.png, 日本.png and Ελ.raw from a script and from a console file;
#   - --record 日本.gif, and --script 日本.script;
#   - --cycle ５ (a full-width 5) and --script ｉｎ.script refused, as natively, where the code
#     page would have read them as 5 and in.script.
# Windows's device names (NUL.gif, CON.gif, COM1.gif, aux.gif, in any case, with any extension)
# as --record targets are refused at the start, as Linux refuses a device and in its words,
# with status 1:
# nothing is written, and the script's snapshot after the start is never taken; names that
# only look like them are recorded.
# Then the settings dialog under a profile folder outside the code page (Jürgen日本): OK saves
# the settings there, and the dialog shows them again from there.
# The names and the settings are tried with the programs as shipped and again without their
# manifest (plain/ in the build folder), whose UTF-8 code page would hide a name that went
# through the ANSI calls.
# Usage: names.sh WINDOWS_ZANDREL_EXE NATIVE_BUILD SOURCE_DIR
set -uo pipefail
bin=${1:?usage: names.sh ZANDREL_EXE NATIVE_BUILD SOURCE_DIR}
native=${2:?}
src=${3:?}
source "$src/tests/wine/lib.sh"
work=$robust_work
plain="$test_helpers/plain"
[ -x "$plain/zandrel.exe" ] && [ -x "$plain/zandrel.scr" ] ||
    fail "no zandrel.exe and zandrel.scr without their manifest in $plain"
# wine hands the program its UTF-8 arguments as UTF-16 by the locale's character set.
export LC_ALL=C.UTF-8

# The inputs each run finds in its folder. in.script is there so that ｉｎ.script read as
# in.script would run.
inputs=$work/inputs
mkdir -p "$inputs"
printf 'wait 1\nsnap ünï.png\nkey space c\nwait 100\nsnap 日本.png\nsnap Ελ.raw\n' \
    >"$inputs/run.script"
cp "$inputs/run.script" "$inputs/日本.script"
cp "$inputs/run.script" "$inputs/in.script"
printf 'wait 1\nkey space e\nwait 60\n' >"$inputs/short.script"
printf 'line 10 10 300 190 14\nsnap ünï.png\nellipse 160 100 50 13\nsnap 日本.png\nsnap Ελ.raw\n' \
    >"$inputs/names.draw"

# NAME STATUS ARGS...: runs natively and as $program, each in a copy of the inputs, and
# compares everything.
same_as_native() {
    local name=$1 status=$2 side got
    shift 2
    for side in native windows; do
        mkdir -p "$work/$name/$side"
        cp "$inputs"/* "$work/$name/$side/"
        if [ "$side" = native ]; then
            (cd "$work/$name/$side" && "$native_bin" "$@" >../"$side".out 2>../"$side".err)
        else
            (cd "$work/$name/$side" && wine "$program" "$@" >../"$side".out 2>../"$side".err)
        fi
        got=$?
        [ "$got" -eq "$status" ] ||
            fail "$name: status $got ($side), not $status: $(head -2 "$work/$name/$side.err")"
    done
    cmp -s "$work/$name/native.out" "$work/$name/windows.out" ||
        fail "$name: standard output differs under wine"
    cmp -s "$work/$name/native.err" "$work/$name/windows.err" ||
        fail "$name: under wine '$(head -2 "$work/$name/windows.err")', natively" \
            "'$(head -2 "$work/$name/native.err")'"
    local listed_native listed_windows f
    listed_native=$(cd "$work/$name/native" && ls -A | LC_ALL=C sort)
    listed_windows=$(cd "$work/$name/windows" && ls -A | LC_ALL=C sort)
    [ "$listed_native" = "$listed_windows" ] ||
        fail "$name: wine wrote $(echo $listed_windows), natively $(echo $listed_native)"
    for f in "$work/$name/native"/*; do
        cmp -s "$f" "$work/$name/windows/$(basename "$f")" ||
            fail "$name: $(basename "$f") differs under wine"
    done
}

for program in "$bin" "$plain/zandrel.exe"; do
    at=$([ "$program" = "$bin" ] && echo shipped || echo plain)
    same_as_native "$at/snaps" 0 --headless --script run.script
    same_as_native "$at/console" 0 --draw names.draw
    same_as_native "$at/record" 0 --headless --script short.script --record 日本.gif
    same_as_native "$at/script-name" 0 --headless --script 日本.script
    same_as_native "$at/full-width-cycle" 2 --headless --script run.script --cycle ５
    same_as_native "$at/full-width-name" 2 --headless --script ｉｎ.script
    [ -f "$work/$at/snaps/windows/日本.png" ] && [ -f "$work/$at/record/windows/日本.gif" ] ||
        fail "$at: the runs wrote none of the names they were given"
done
echo "names outside the code page are the same under wine as natively, with and without the" \
    "manifest"

mkdir -p "$work/devices"
printf 'wait 1\nkey space e\nwait 60\nsnap after.raw\n' >"$work/devices/run.script"
for name in NUL.gif CON.gif COM1.gif aux.gif nul.tar.gif 'LPT¹.GIF' 'Con .gif'; do
    (cd "$work/devices" && wine "$bin" --headless --script run.script --record "$name" \
        >out.txt 2>err.txt)
    status=$?
    [ "$status" -eq 1 ] || fail "--record '$name' gave status $status"
    grep -q "^zandrel: cannot write '$name': a character device, not a regular file" \
        "$work/devices/err.txt" || fail "--record '$name' said: $(cat "$work/devices/err.txt")"
    [ -z "$(ls -A "$work/devices" | grep -v -x -e run.script -e out.txt -e err.txt)" ] ||
        fail "--record '$name' left: $(ls -A "$work/devices")"
done
for name in NULL.gif COM10.gif console.gif; do
    (cd "$work/devices" && wine "$bin" --headless --script run.script --record "$name" \
        >out.txt 2>err.txt) || fail "--record '$name' failed: $(cat "$work/devices/err.txt")"
    [ -s "$work/devices/$name" ] && [ -f "$work/devices/after.raw" ] ||
        fail "--record '$name' wrote no recording"
    rm -f "$work/devices/$name" "$work/devices/after.raw"
done
echo "Windows's device names are refused as recordings at the start"

# The settings under a profile folder outside the code page, as Windows gives the dialog one in
# APPDATA. wine takes the variable from the session's registry, which it writes anew for each
# session: a new session, on the display, with its server kept running from here on
# (windows_cleanup ends it).
wineserver -k
start_xvfb
wineserver -p
profile='C:\users\Jürgen日本\AppData\Roaming'
profile_dir="$WINEPREFIX/drive_c/users/Jürgen日本/AppData/Roaming"
mkdir -p "$profile_dir"
wine reg add 'HKCU\Volatile Environment' /v APPDATA /d "$profile" /f >/dev/null 2>&1 ||
    fail "cannot set APPDATA in the prefix's registry"
settings="$profile_dir/Zandrel/settings.txt"

# Shows the dialog of $saver, types the keys into it, and expects it gone with status 0
# within 5 s.
dialog() {
    local keys=$1 key wid pid status
    wine "$saver" /c >"$work/dialog-out.txt" 2>"$work/dialog-err.txt" &
    pid=$!
    track_pid "$pid"
    wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Zandrel settings$' 2>/dev/null |
        head -1)
    [ -n "$wid" ] || fail "no settings dialog appeared"
    xdotool windowfocus --sync "$wid" 2>/dev/null
    sleep 0.5
    for key in $keys; do
        xdotool key "$key"
        sleep 0.2
    done
    wait_gone "$pid" 5 || fail "the dialog is still there after $keys"
    wait "$pid"
    status=$?
    [ "$status" -eq 0 ] || fail "the dialog ended with status $status after $keys: $(cat "$work/dialog-err.txt")"
}
chosen=$(printf 'pattern=C\ncycle=0\nsquare-pixels=yes')
for saver in "$scr" "$plain/zandrel.scr"; do
    rm -rf "$profile_dir/Zandrel"
    dialog "c Tab 0 Tab space Return"
    [ -f "$settings" ] || fail "$saver: OK saved nothing in $profile_dir/Zandrel"
    [ "$(tr -d '\r' <"$settings")" = "$chosen" ] ||
        fail "$saver: the dialog saved: $(cat "$settings")"
    # Shown again from there: OK with nothing changed saves the same, not the defaults.
    dialog "Return"
    [ "$(tr -d '\r' <"$settings")" = "$chosen" ] ||
        fail "$saver: the dialog did not show the saved settings; OK saved: $(cat "$settings")"
done
echo "the settings are kept under a profile folder outside the code page, with and without" \
    "the manifest"

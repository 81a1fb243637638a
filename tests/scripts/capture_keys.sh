#!/usr/bin/env bash
# The capture keys and the title's notices under a real window manager (openbox, whose own
# configuration takes Print for its screenshot tool) on a virtual X display:
#   1. --record is announced in the title ("Zandrel - recording run.gif"), which is "Zandrel"
#      again two seconds later;
#   2. Print Screen goes to openbox: no file, the title unchanged;
#   3. Ctrl+F5 saves a PNG and the title says "Zandrel - saved NAME.png" for two seconds; a
#      second Ctrl+F5 saves the same title screen again, so the program never saw the key
#      (any key leaves the title screen);
#   4. a key pressed while S runs shows "Zandrel - key waiting" until S takes it.
# Usage: capture_keys.sh ZANDREL_BINARY SOURCE_DIR
set -uo pipefail

bin=${1:?usage: capture_keys.sh ZANDREL_BINARY SOURCE_DIR}
src=${2:?usage: capture_keys.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/tests/lib.sh"
need_tools Xvfb xdotool openbox xprop
x_leak_suppressions
start_xvfb
work=$test_work

start_openbox

mkdir "$work/shots"
"$bin" --capture-dir "$work/shots" --record "$work/run.gif" >"$work/stdout.txt" \
    2>"$work/stderr.txt" &
app_pid=$!
window=$(window_of_pid "$app_pid")
[ -n "$window" ] || fail "no window of zandrel"
title() { xprop -id "$window" _NET_WM_NAME 2>/dev/null | sed -n 's/.*= "\(.*\)"$/\1/p'; }

# waits_for_title TEXT TENTHS: true once the title is TEXT.
waits_for_title() {
    local _
    for _ in $(seq "$2"); do
        [ "$(title)" = "$1" ] && return 0
        sleep 0.1
    done
    return 1
}
# The window is found as soon as it exists, and its opening (the window manager maps it, late
# under load) may take longer than the notice's two seconds after it: every title it is given
# is written down as it changes, so that none is missed however late this script looks.
stdbuf -oL xprop -spy -id "$window" _NET_WM_NAME >"$work/titles.txt" 2>/dev/null &
track_pid $!
# given_after TEXT LINE TENTHS: waits for the title to be set to TEXT after line LINE of that
# record, and prints the line where it was.
given_after() {
    local _ line
    for _ in $(seq "$3"); do
        line=$(grep -n -x -F "_NET_WM_NAME(UTF8_STRING) = \"$1\"" "$work/titles.txt" |
            cut -d: -f1 | awk -v after="$2" '$1 > after' | head -1)
        [ -n "$line" ] && echo "$line" && return 0
        sleep 0.1
    done
    return 1
}
announced=$(given_after "Zandrel - recording run.gif" 0 200) ||
    fail "the recording was not announced: the titles were \
'$(cut -d= -f2- "$work/titles.txt" | tr '\n' ' ')'"
started=$(now_ms)
given_after "Zandrel" "$announced" 60 >/dev/null || fail "the title stayed '$(title)'"
took=$(($(now_ms) - started))
note "--record: announced in the title, plain again $took ms after this script saw the notice"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 0.3

# openbox keeps Print for itself, as full desktops do: nothing reaches zandrel.
if grep -q '<keybind key="Print">' /etc/xdg/openbox/rc.xml 2>/dev/null; then
    xdotool key Print
    sleep 1
    [ -z "$(ls "$work/shots")" ] || fail "Print Screen reached zandrel under openbox"
    [ "$(title)" = "Zandrel" ] || fail "the title changed on a Print that openbox took: '$(title)'"
    note "Print Screen: taken by openbox, as its configuration says"
    # Its screenshot tool is not installed, and the message saying so takes the focus.
    sleep 0.5
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
    sleep 0.3
fi

for round in 1 2; do
    xdotool key ctrl+F5
    for _ in $(seq 30); do
        [ "$(ls "$work/shots" | wc -l)" -ge "$round" ] && break
        sleep 0.1
    done
    shot=$(ls -t "$work/shots" | head -1)
    [ "$(ls "$work/shots" | wc -l)" -eq "$round" ] ||
        fail "Ctrl+F5 number $round saved no file: $(cat "$work/stderr.txt")"
    waits_for_title "Zandrel - saved $shot" 10 ||
        fail "Ctrl+F5: the title is '$(title)', not 'Zandrel - saved $shot'"
    started=$(now_ms)
    waits_for_title "Zandrel" 40 || fail "the title stayed '$(title)'"
    note "Ctrl+F5 number $round: $shot, named in the title for $(($(now_ms) - started)) ms more"
done
set -- "$work"/shots/*.png
cmp -s "$1" "$2" || fail "the two captures differ: Ctrl+F5 reached the program"
grep -c "saved the screen to" "$work/stderr.txt" | grep -qx 2 ||
    fail "standard error does not say twice where the pictures went"

# S finishes its run before it reads the keys: a key pressed meanwhile is announced.
xdotool key space
sleep 0.5
xdotool key s
sleep 0.5
started=$(now_ms)
xdotool key x
waits_for_title "Zandrel - key waiting" 20 ||
    fail "a key waiting for S: the title is '$(title)'"
shown=$(($(now_ms) - started))
waits_for_title "Zandrel" 80 || fail "the title stayed '$(title)' after S's run"
note "a key during S: 'key waiting' after $shown ms, plain again $(($(now_ms) - started)) ms after the key"
kill -TERM "$app_pid"
gone_within "$app_pid" 50 || fail "zandrel did not end on SIGTERM"

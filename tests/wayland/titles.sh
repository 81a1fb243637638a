#!/usr/bin/env bash
# The title's notices on the Wayland window, as sway's tree and its window events show them
# (the same notices as on X: tests/scripts/capture_keys.sh):
#   1. --record is announced ("Zandrel - recording run.gif"), and the title is "Zandrel" again
#      two seconds later;
#   2. Print Screen and Ctrl+F5 each save a PNG, named in the title for two seconds
#      ("Zandrel - saved NAME.png");
#   3. a key pressed while S runs shows "Zandrel - key waiting" until S takes it.
# Usage: titles.sh ZANDREL_BINARY SOURCE_DIR
set -uo pipefail
bin=${1:?usage: titles.sh ZANDREL_BINARY SOURCE_DIR}
src=${2:?usage: titles.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/tests/wayland/lib.sh"
work=$test_work
app_pid=

start_sway 1

# Every title the Zandrel window is given, a line each, as sway announces it: none is missed
# however late this script looks (the window may open late under load, and a notice lasts two
# seconds).
stdbuf -oL swaymsg -m -t subscribe '["window"]' 2>/dev/null | python3 -u -c '
import json, sys
for line in sys.stdin:
    try:
        event = json.loads(line)
    except ValueError:
        continue
    view = event.get("container") or {}
    if view.get("app_id") == "zandrel" and event.get("change") in ("new", "title"):
        print(view.get("name"))' >"$work/titles.txt" &
track_pid $!
sleep 0.3

# given_after TEXT LINE TENTHS: waits for the title to be set to TEXT after line LINE of the
# record, and prints the line where it was.
given_after() {
    local _ line
    for _ in $(seq "$3"); do
        line=$(grep -n -x -F "$1" "$work/titles.txt" | cut -d: -f1 | awk -v after="$2" '$1 > after' |
            head -1)
        [ -n "$line" ] && echo "$line" && return 0
        sleep 0.1
    done
    return 1
}
titles() { tr '\n' '|' <"$work/titles.txt"; }

# 1.
mkdir "$work/shots"
"$bin" --capture-dir "$work/shots" --record "$work/run.gif" >"$work/stdout.txt" \
    2>"$work/stderr.txt" &
app_pid=$!
wait_window
announced=$(given_after "Zandrel - recording run.gif" 0 100) ||
    fail "the recording was not announced: the titles were '$(titles)'"
line=$(given_after "Zandrel" "$announced" 60) || fail "the title stayed '$(view title)'"
note "--record: announced in the title, then plain again"

# 2. name | keys
cases=(
    "Print Screen|-k Print"
    "Ctrl+F5|-M ctrl -k F5 -m ctrl"
)
shots=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name typed <<<"$entry"
    # shellcheck disable=SC2086
    keys $typed
    shots=$((shots + 1))
    for _ in $(seq 30); do
        [ "$(ls "$work/shots" | wc -l)" -ge "$shots" ] && break
        sleep 0.1
    done
    [ "$(ls "$work/shots" | wc -l)" -eq "$shots" ] ||
        fail "$name saved no file: $(cat "$work/stderr.txt")"
    shot=$(ls -t "$work/shots" | head -1)
    line=$(given_after "Zandrel - saved $shot" "$line" 30) ||
        fail "$name: the titles were '$(titles)', without 'Zandrel - saved $shot'"
    line=$(given_after "Zandrel" "$line" 40) || fail "$name: the title stayed '$(view title)'"
    note "$name: $shot, named in the title, then plain again"
done

# 3. S finishes its run before it reads the keys: a key pressed meanwhile is announced.
keys " " -s 500 s -s 500 x
line=$(given_after "Zandrel - key waiting" "$line" 30) ||
    fail "a key waiting for S: the titles were '$(titles)'"
line=$(given_after "Zandrel" "$line" 100) || fail "the title stayed '$(view title)' after S's run"
note "a key during S: 'key waiting', then plain again once S took it"
kill -TERM "$app_pid"
expect_end 2 "after SIGTERM"

stop_sway
echo "Wayland title test passed"

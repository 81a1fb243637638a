#!/usr/bin/env bash
# zandrel.scr /p under wine, in a window of another process as the Screen Saver Settings
# give it: the preview covers that window's client area (152x112 here), and ends within 3 s
# of that window going away; /p:HWND does the same; /p with a window that is not there ends
# at once with status 2 and says so.
# Usage: preview.sh WINDOWS_ZANDREL_EXE NATIVE_BUILD SOURCE_DIR
set -uo pipefail
bin=${1:?usage: preview.sh ZANDREL_EXE NATIVE_BUILD SOURCE_DIR}
native=${2:?}
src=${3:?}
source "$src/tests/wine/lib.sh"
work=$robust_work
parent_exe="$test_helpers/zandrel-test-parent.exe"
[ -x "$parent_exe" ] || fail "no $parent_exe"
start_xvfb

# Waits up to 20 s for a line starting with the word in the parent's output; prints it.
parent_line() {
    local word=$1 _
    for _ in $(seq 200); do
        if grep -q "^$word" "$work/parent.txt" 2>/dev/null; then
            grep -m1 "^$word" "$work/parent.txt" | tr -d "\r"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

for form in space colon; do
    : >"$work/parent.txt"
    wine "$parent_exe" 152 112 >"$work/parent.txt" 2>/dev/null &
    parent_pid=$!
    track_pid "$parent_pid"
    hwnd=$(parent_line hwnd | cut -d' ' -f2) || fail "the parent window gave no handle"
    if [ "$form" = space ]; then
        wine "$scr" /p "$hwnd" >"$work/preview-out.txt" 2>"$work/preview-err.txt" &
    else
        wine "$scr" "/p:$hwnd" >"$work/preview-out.txt" 2>"$work/preview-err.txt" &
    fi
    preview_pid=$!
    track_pid "$preview_pid"
    child=$(parent_line 'child\|no child') || fail "the parent saw nothing ($form)"
    [ "$child" = "child 152 112" ] || fail "/p ($form): the parent saw '$child', not child 152 112"
    parent_line gone >/dev/null || fail "the parent did not go away"
    wait_gone "$preview_pid" 3 || fail "/p ($form) still runs 3 s after its window went away"
    wait "$preview_pid"
    status=$?
    [ "$status" -eq 0 ] || fail "/p ($form) ended with status $status"
    wait "$parent_pid" 2>/dev/null
done

wine "$scr" /p 999999 >"$work/preview-out.txt" 2>"$work/preview-err.txt"
status=$?
[ "$status" -eq 2 ] || fail "/p with no such window gave status $status"
grep -q "there is no window 999999" "$work/preview-err.txt" ||
    fail "/p with no such window said: $(cat "$work/preview-err.txt")"
echo "the preview fills its window and ends with it"

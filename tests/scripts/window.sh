#!/usr/bin/env bash
# The program in a real window on a virtual X display, typed at through the X server:
#   1. leave the title, select F, then x, so the picture stands still once F completes; the
#      window must show what the scripted headless run shows at that point;
#   2. Q and a key end the program: "Goodbye..." on standard output, status 0;
#   3. SIGINT and SIGTERM end a running window at once, and it dies by that signal;
#   4. without a display the program prints its two lines and ends with status 0;
#   5. without its window module the binary says so in one line naming the module, prints the
#      two lines and ends with status 1; the binary itself does not need SDL;
#   6. with --unpaced every pattern shows a moving picture: --stats counts at least 60 frames
#      presented a second while it runs.
# Usage: window.sh ZANDREL_BINARY SOURCE_DIR. Exit 77 (skipped) where the X tools are missing,
# except in CI, where they are installed and a missing one is a failure.
set -uo pipefail

bin=${1:?usage: window.sh ZANDREL_BINARY SOURCE_DIR}
src=${2:?usage: window.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/tests/lib.sh"

need_tools Xvfb xdotool xwd convert python3
x_leak_suppressions
start_xvfb
work=$test_work
app_pid=

# The reference: the same keys on the scripted keyboard.
window_reference "$work" q

# Captures the window until it shows the reference (the program may still be drawing): the
# centre of every picture pixel in the 4:3 box the window shows it in, all but the outer ring
# when asked.
expect_picture() {
    local wid=$1 reference=$2 skip=$3 what=$4
    for _ in $(seq 40); do
        if capture_window "$wid" "$work/capture.ppm" &&
            window_compare "$work/capture.ppm" "$reference" "$skip" >"$work/compare.txt" 2>&1; then
            return 0
        fi
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended before showing $what"
        sleep 0.5
    done
    fail "the window does not show $what: $(cat "$work/compare.txt")"
}

# 1 and 2: the keys, the picture, the way out.
"$bin" --speed 4 >"$work/stdout.txt" 2>"$work/stderr.txt" &
app_pid=$!
wid=$(window_id)
[ -n "$wid" ] || fail "no window called Zandrel appeared"
timeout 10 xdotool windowfocus --sync "$wid" || fail "cannot focus the window"
sleep 0.3
xdotool key space
sleep 0.5
xdotool key f
sleep 0.2
xdotool key x
expect_picture "$wid" "$work/frames.raw" 1 "the frames of F"
xdotool key q
expect_picture "$wid" "$work/farewell.raw" 0 "the farewell"
xdotool key space
for _ in $(seq 50); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after the farewell key"
wait "$app_pid"
status=$?
app_pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status after Q"
[ "$(cat "$work/stdout.txt")" = "Goodbye..." ] ||
    fail "standard output after Q is '$(cat "$work/stdout.txt")', not Goodbye..."

# 3: a signal in the middle of the title screen. Started through python3 so that SIGINT is
# not ignored, as it is for a background job of a shell.
for signal in INT TERM; do
    python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])' "$bin" >"$work/stdout.txt" 2>"$work/stderr.txt" &
    app_pid=$!
    wid=$(window_id)
    [ -n "$wid" ] || fail "no window appeared for the SIG$signal run"
    kill -"$signal" "$app_pid"
    for _ in $(seq 50); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "SIG$signal did not end the program"
    wait "$app_pid"
    status=$?
    app_pid=
    [ "$status" -eq $((128 + $(kill -l "$signal"))) ] ||
        fail "the program ended with status $status after SIG$signal, not by the signal"
done

# 4: no display at all.
env -u DISPLAY -u WAYLAND_DISPLAY "$bin" >"$work/stdout.txt" 2>"$work/stderr.txt"
status=$?
[ "$status" -eq 0 ] || fail "without a display the status is $status"
printf "Do you here something in the title 'Zandrel' that tells\nyou something?\n" >"$work/expected"
cmp -s "$work/stdout.txt" "$work/expected" ||
    fail "without a display standard output is '$(cat "$work/stdout.txt")'"
[ "$(wc -l <"$work/stderr.txt")" -le 1 ] || fail "more than one line of reasons on standard error"

# 5. A binary without its window module beside it (nor in ../lib/zandrel).
mkdir -p "$work/alone"
cp "$bin" "$work/alone/zandrel"
"$work/alone/zandrel" >"$work/stdout.txt" 2>"$work/stderr.txt"
status=$?
[ "$status" -eq 1 ] || fail "without the window module the status is $status"
cmp -s "$work/stdout.txt" "$work/expected" ||
    fail "without the window module standard output is '$(cat "$work/stdout.txt")'"
[ "$(wc -l <"$work/stderr.txt")" -eq 1 ] &&
    grep -q "cannot load the window module: it is not at " "$work/stderr.txt" ||
    fail "without the window module standard error is '$(cat "$work/stderr.txt")'"
if command -v readelf >/dev/null 2>&1; then
    readelf -d "$bin" | grep -q 'NEEDED.*libSDL2' && fail "the binary itself links SDL"
fi

# 6. Unpaced, each pattern for a while; the frames counted are those that showed a change.
unpaced_seconds=2
for letter in h v b s f c e a; do
    "$bin" --unpaced --allow-flashing --stats >"$work/stdout.txt" 2>"$work/stderr.txt" &
    app_pid=$!
    wid=$(window_id)
    [ -n "$wid" ] || fail "no window appeared for the unpaced run of $letter"
    timeout 10 xdotool windowfocus --sync "$wid" || fail "cannot focus the unpaced window"
    sleep 0.3
    xdotool key space
    sleep 0.5
    xdotool key "$letter"
    sleep "$unpaced_seconds"
    kill -TERM "$app_pid"
    wait "$app_pid"
    app_pid=
    frames=$(sed -n 's/^zandrel: \([0-9]*\) frames presented.*/\1/p' "$work/stderr.txt")
    [ -n "$frames" ] || fail "no --stats line after the unpaced run of $letter"
    # Less three for the title and the palette message: the pattern alone must reach it.
    [ $((frames - 3)) -ge $((60 * unpaced_seconds)) ] ||
        fail "unpaced, pattern $letter showed $frames frames in ${unpaced_seconds} s, not 60 a second"
done

echo "window test passed"

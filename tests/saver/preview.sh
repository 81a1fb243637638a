#!/usr/bin/env bash
# Saver mode in windows made by a small X program of ours, as a settings dialog's preview is:
#   1. --window-id of a 565x317 window (not 4:3): the picture fills it at 4:3 on black, and
#      the window keeps its size and its name; XSCREENSAVER_WINDOW naming another window
#      does not take --window-id's place;
#   2. the window is resized to 300x400: the picture follows at 4:3;
#   3. the window is destroyed: zandrel ends within 1 second with status 0;
#   4. --root with XSCREENSAVER_WINDOW in decimal draws in that window;
#   5. a window id that names no window or an input-only one, and an XSCREENSAVER_WINDOW that
#      is no id, are errors with status 2 and nothing on standard output; ids with a leading
#      0 are decimal, never octal.
#   6. windows of 9000x9000 and of 32767x32767 (larger than the 8192 drawn on a side) at the
#      start: the picture box is drawn within 8192x8192, centred, black around it, and standard
#      error says so once; never a surface of the window's own size (4 GiB at 32767).
# Usage: preview.sh ZANDREL_BINARY SOURCE_DIR TEST_WINDOW BUILD_DIR
set -uo pipefail
source "$(dirname "$0")/lib.sh"
need_tools Xvfb xwd convert xwininfo xprop

start_xvfb

# open_test_window NAME WIDTH HEIGHT FD X Y [input-only]: starts a test window, commands on
# fd FD and answers on FD + 1; sets window.
open_test_window() {
    local fifo_in="$test_work/window_in.$1" fifo_out="$test_work/window_out.$1"
    mkfifo "$fifo_in" "$fifo_out"
    "$test_window" "$2" "$3" "$5" "$6" ${7:-} <"$fifo_in" >"$fifo_out" 2>>"$test_work/test_window.txt" &
    track_pid $!
    eval "exec $4>\"$fifo_in\" $(($4 + 1))<\"$fifo_out\""
    read -r -t 10 window <&$(($4 + 1)) || fail "the test window did not start"
}
# Sends a command to the test window on the given fd pair and waits for its answer.
tell_window() {
    local answer
    echo "$2" >&"$1"
    read -r -t 10 answer <&$(($1 + 1)) && [ "$answer" = ok ] || fail "the test window did not do '$2'"
}

open_test_window a 565 317 5 0 0
preview=$window
open_test_window b 400 300 7 700 0
other=$window

XSCREENSAVER_WINDOW=$other "$bin" --window-id "$preview" --pattern C --cycle 0 \
    >"$test_work/stdout.txt" 2>"$test_work/stderr.txt" &
app=$!
track_pid "$app"
sleep 2.5
kill -0 "$app" 2>/dev/null || fail "zandrel ended within 2.5 s of starting in the preview"
capture_window "$preview" "$test_work/preview.ppm" || fail "cannot capture the preview"
check_picture "preview 565x317" "$test_work/preview.ppm"
capture_window "$other" "$test_work/other.ppm" || fail "cannot capture the other window"
case $(window_compare --box "$test_work/other.ppm") in
    *"all black"*) ;;
    *) fail "zandrel drew in XSCREENSAVER_WINDOW although --window-id was given" ;;
esac
geometry=$(xwininfo -id "$preview" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
[ "$geometry" = 565x317 ] || fail "the preview window is now $geometry, not 565x317"
xprop -id "$preview" WM_NAME | grep -q '"zandrel test preview"' ||
    fail "the preview window's name changed: $(xprop -id "$preview" WM_NAME)"

tell_window 5 "size 300 400"
sleep 1.5
capture_window "$preview" "$test_work/resized.ppm" || fail "cannot capture the resized preview"
check_picture "preview resized to 300x400" "$test_work/resized.ppm"

start=$(now_ms)
tell_window 5 destroy
gone_within "$app" 10 || fail "zandrel still runs 1 s after its window was destroyed"
took=$(($(now_ms) - start))
wait "$app"
status=$?
[ "$status" -eq 0 ] || fail "status $status after the window was destroyed, not 0"
[ -s "$test_work/stdout.txt" ] && fail "standard output says '$(head -c 200 "$test_work/stdout.txt")'"
note "destroyed window: zandrel gone after $took ms, status 0"

# The daemon's variable, in decimal as xsecurelock gives it.
XSCREENSAVER_WINDOW=$((other)) "$bin" --root --pattern C --cycle 0 >"$test_work/stdout.txt" \
    2>"$test_work/stderr.txt" &
app=$!
track_pid "$app"
sleep 2.5
capture_window "$other" "$test_work/other.ppm" || fail "cannot capture the other window"
check_picture "--root with XSCREENSAVER_WINDOW=$((other))" "$test_work/other.ppm"
kill -TERM "$app"
gone_within "$app" 10 || fail "zandrel still runs 1 s after SIGTERM"
wait "$app"
status=$?
[ "$status" -eq 143 ] || fail "status $status after SIGTERM, not death by SIGTERM (143)"

# Errors: status 2, one line on standard error, nothing on standard output.
open_test_window c 200 100 9 0 500 input-only
input_only=$window
# variable | arguments | what the line must say
cases=(
    "|--window-id 0x7ffffff0|no window 0x7ffffff0"
    "banana|--root|XSCREENSAVER_WINDOW needs a window id"
    "$preview|--root|no window $preview"
    "|--window-id 12abc|--window-id needs a window id"
    "|--window-id $input_only|window $input_only is input-only"
    "$input_only|--root|window $input_only is input-only"
    "|--window-id 010|no window 0xa on"
    "09|--root|no window 0x9 on"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r variable args says <<<"$entry"
    # shellcheck disable=SC2086
    XSCREENSAVER_WINDOW=$variable timeout 10 "$bin" $args >"$test_work/stdout.txt" \
        2>"$test_work/stderr.txt"
    status=$?
    [ "$status" -eq 2 ] || fail "'$args' with XSCREENSAVER_WINDOW='$variable': status $status, not 2"
    grep -q -- "$says" "$test_work/stderr.txt" ||
        fail "'$args' with XSCREENSAVER_WINDOW='$variable': the error does not say '$says'"
    lines=$(grep -c . "$test_work/stderr.txt")
    [ "$lines" -eq 1 ] || fail "'$args': $lines lines on standard error, not one"
    [ -s "$test_work/stdout.txt" ] && fail "'$args': standard output says '$(head -c 200 "$test_work/stdout.txt")'"
done
# A window too large to draw whole, placed so that the screen shows the box's top left corner
# at (104, 128): the window's 8192x8192 middle starts at ((SIZE - 8192) / 2) on both sides, the
# 4:3 box in it 1024 lower. The first picture of so large a window can take seconds under a
# sanitizer and load: the screen is looked at again while the box is still dark, for up to
# 15 s.
large_result() {
    python3 - "$test_work/large.ppm" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
fields, pos = [], 0  # the header's four words, past xwd's comment
while len(fields) < 4:
    while data[pos:pos + 1].isspace():
        pos += 1
    if data[pos:pos + 1] == b'#':
        pos = data.index(b'\n', pos)
        continue
    end = pos
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[pos:end])
    pos = end
assert fields[0] == b'P6' and fields[3] == b'255', 'not an 8-bit P6 capture'
w, h = int(fields[1]), int(fields[2])
px = data[pos + 1:]
lit = lambda x, y: any(px[3 * (y * w + x):3 * (y * w + x) + 3])
outside = [(x, y) for y in range(h) for x in range(w) if (x < 104 or y < 128) and lit(x, y)]
inside = sum(lit(x, y) for y in range(128, h, 4) for x in range(104, w, 4))
if outside:
    print('lit outside the box, e.g. at %s' % (outside[:3],))
elif inside < 1000:
    print('the box shows only %d lit samples' % inside)
else:
    print('ok')
PY
}
fd=11
for size in 9000 32767; do
    middle=$(((size - 8192) / 2))
    open_test_window "large$size" "$size" "$size" "$fd" $((104 - middle)) $((128 - middle - 1024))
    "$bin" --window-id "$window" --pattern H --cycle 0 >"$test_work/stdout.txt" \
        2>"$test_work/stderr.txt" &
    app=$!
    track_pid "$app"
    sleep 3
    for _ in $(seq 12); do
        kill -0 "$app" 2>/dev/null || break
        capture_root "$test_work/large.ppm" || fail "cannot capture the screen"
        result=$(large_result)
        [[ $result == "the box shows only"* ]] || break
        sleep 1
    done
    kill -0 "$app" 2>/dev/null ||
        fail "${size}x$size window: zandrel ended at the start: $(head -3 "$test_work/stderr.txt")"
    kill -TERM "$app"
    gone_within "$app" 10 || fail "zandrel still runs 1 s after SIGTERM in the ${size}x$size window"
    wait "$app"
    [ "$result" = ok ] || fail "${size}x$size window: $result"
    said=$(grep -c "the window is ${size}x$size; the picture is drawn at most 8192 on a side" \
        "$test_work/stderr.txt")
    [ "$said" -eq 1 ] || fail "${size}x$size window: said $said times that the picture is bounded"
    lines=$(grep -c . "$test_work/stderr.txt")
    [ "$lines" -eq 1 ] || fail "${size}x$size window: $lines lines on standard error, not one"
    note "${size}x$size window: the box drawn within 8192, centred on black, said once"
    tell_window "$fd" destroy
    fd=$((fd + 2))
done
note "preview passed"

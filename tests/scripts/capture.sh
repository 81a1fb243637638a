#!/usr/bin/env bash
# Capture in a real window on a virtual X display:
#   1. Print Screen while F draws saves a PNG, says so in one line, and does not reach the
#      program: F goes on past the end of its run;
#   2. once the picture stands, Print Screen saves exactly what the scripted headless run
#      snaps at that point, and two presses in a row give two files;
#   3. --record: the GIF decodes, no frame lasts under 2 hundredths, its last frame is what
#      the window shows, and its delays add up to the wall time the window was up, within 5%.
# Usage: capture.sh ZANDREL_BINARY SOURCE_DIR. Exit 77 (skipped) where the X tools are missing,
# except in CI, where they are installed and a missing one is a failure.
set -uo pipefail

bin=${1:?usage: capture.sh ZANDREL_BINARY SOURCE_DIR}
src=${2:?usage: capture.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/tests/lib.sh"

need_tools Xvfb xdotool xwd convert
python=
for candidate in python3 /usr/bin/python3; do
    if "$candidate" -c 'import PIL' >/dev/null 2>&1; then
        python=$candidate
        break
    fi
done
if [ -z "$python" ]; then
    echo "capture test needs: python3-pil" >&2
    [ -n "${CI:-}" ] && exit 1
    exit 77
fi
x_leak_suppressions
start_xvfb
work=$test_work
app_pid=

# The reference, headless: two whole runs of F and the read step after them. In the window H
# begins before F is selected; F's frames leave the outer ring of pixels as H left them, so
# that ring is compared only with the window's own pictures.
cat >"$work/reference.script" <<'SCRIPT'
wait 1
key space f
wait 3
key x
wait 2
snap frames.png
SCRIPT
(cd "$work" && "$bin" --headless --script reference.script >headless.txt 2>&1) ||
    fail "the headless reference run failed"
convert "$work/frames.png" "$work/frames.ppm" || fail "cannot convert frames.png"

# The pictures read back in Python: two compared pixel for pixel, the GIF's frames.
cat >"$work/pictures.py" <<'PY'
import sys
from PIL import Image

def rgb(path):
    im = Image.open(path)
    return im.size, list(im.convert('RGB').getdata())

command = sys.argv[1]
if command == 'same':  # two pictures, pixel for pixel, all but the outer ring when asked
    (sa, a), (sb, b) = rgb(sys.argv[2]), rgb(sys.argv[3])
    skip = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    if sa != sb:
        sys.exit('%s is %dx%d' % (sys.argv[2], sa[0], sa[1]))
    w, h = sa
    bad = [(i % w, i // w, a[i], b[i]) for i in range(len(a)) if a[i] != b[i] and
           skip <= i % w < w - skip and skip <= i // w < h - skip]
    if bad:
        sys.exit('%d pixels differ, e.g. %s' % (len(bad), bad[:3]))
elif command == 'gif':  # frames, total delay in ms; the last frame composited to a picture
    im = Image.open(sys.argv[2])
    assert im.size == (320, 200), 'GIF is %dx%d' % im.size
    frames, total = 0, 0
    while True:
        delay = im.info.get('duration', 0)
        assert delay >= 20 and delay % 10 == 0, 'frame %d lasts %d ms' % (frames, delay)
        total += delay
        frames += 1
        try:
            im.seek(im.tell() + 1)
        except EOFError:
            break
    im.convert('RGB').save(sys.argv[3])
    print(frames, total)
PY
pictures() { "$python" "$work/pictures.py" "$@"; }

shots() { find "$work/shots" -name 'zandrel-*.png' | sort; }

mkdir -p "$work/shots"
"$bin" --speed 2 --record "$work/run.gif" --capture-dir "$work/shots" >"$work/stdout.txt" \
    2>"$work/stderr.txt" &
app_pid=$!
# The recording starts with the first picture, as the window appears: look for it often, so
# that the wall time starts then too (a slow start-up, as under the sanitizers, is not in it).
wid=
for _ in $(seq 1000); do
    wid=$(xdotool search --onlyvisible --name '^Zandrel' 2>/dev/null | head -1)  # titled "Zandrel - recording run.gif" at first
    [ -n "$wid" ] && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.02
done
start=$(date +%s.%N)
[ -n "$wid" ] || fail "no window called Zandrel appeared"
timeout 10 xdotool windowfocus --sync "$wid" || fail "cannot focus the window"
sleep 0.3
xdotool key space
sleep 0.3
xdotool key f
s_at=$(date +%s.%N)
# At this pace a run of F takes 2.4 s.
sleep_until() {
    sleep "$(python3 -c "import sys; print(max(0.05, float(sys.argv[1]) + float(sys.argv[2]) - float(sys.argv[3])))" \
        "$s_at" "$1" "$(date +%s.%N)")"
}

# 1. Print Screen in the middle of F's first run.
sleep_until 0.5
xdotool key Print
for _ in $(seq 50); do
    [ -n "$(shots)" ] && break
    sleep 0.1
done
[ "$(shots | wc -l)" -eq 1 ] || fail "Print Screen saved $(shots | wc -l) files, not one"
first=$(shots)
case $(basename "$first") in
    zandrel-[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]-[0-9][0-9][0-9][0-9][0-9][0-9].png) ;;
    *) fail "Print Screen saved $first" ;;
esac
grep -qxF "zandrel: saved the screen to '$first'" "$work/stderr.txt" ||
    fail "standard error does not name $first"
# A key that reached the program would stop F when its run ends: the window would stand
# still from then on.
sleep_until 3.0
capture_window "$wid" "$work/one.ppm" || fail "cannot capture the window"
sleep 0.5
capture_window "$wid" "$work/two.ppm" || fail "cannot capture the window"
window_compare --sample "$work/one.ppm" "$work/one-shown.ppm" >"$work/compare.txt" 2>&1 ||
    fail "cannot read the window capture: $(cat "$work/compare.txt")"
window_compare "$work/two.ppm" "$work/one-shown.ppm" 1 >"$work/compare.txt" 2>&1
[ $? -eq 1 ] || fail "the pattern stopped after Print Screen"

# 2. x stops F at the end of its second run; then the window and Print Screen show the reference.
xdotool key x
for _ in $(seq 40); do
    capture_window "$wid" "$work/still.ppm" &&
        window_compare "$work/still.ppm" "$work/frames.ppm" 1 >"$work/compare.txt" 2>&1 &&
        break
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended before F stood still"
    sleep 0.5
done
window_compare "$work/still.ppm" "$work/frames.ppm" 1 >"$work/compare.txt" 2>&1 ||
    fail "the window does not show F's frames: $(cat "$work/compare.txt")"
xdotool key Print
sleep 0.1
xdotool key Print
for _ in $(seq 50); do
    [ "$(shots | wc -l)" -ge 3 ] && break
    sleep 0.1
done
[ "$(shots | wc -l)" -eq 3 ] || fail "two more presses left $(shots | wc -l) files, not 3"
for shot in $(shots); do
    [ "$shot" = "$first" ] && continue
    pictures same "$shot" "$work/frames.png" 1 >"$work/compare.txt" 2>&1 ||
        fail "$(basename "$shot") is not the headless snapshot: $(cat "$work/compare.txt")"
done

# 3. The end of the run ends the recording.
end=$(date +%s.%N)
kill -TERM "$app_pid"
for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "SIGTERM did not end the program"
wait "$app_pid"
status=$?
app_pid=
[ "$status" -eq 143 ] || fail "the recording run ended with status $status, not death by SIGTERM"
[ -s "$work/run.gif" ] || fail "no recording"
read -r frames total_ms < <(pictures gif "$work/run.gif" "$work/last.ppm" 2>"$work/compare.txt") ||
    fail "the recording does not decode: $(cat "$work/compare.txt")"
# Sampled as the window test samples (the outer ring is blended into the border), and exactly
# against the picture it stood at.
window_compare "$work/still.ppm" "$work/last.ppm" 1 >"$work/compare.txt" 2>&1 ||
    fail "the last frame is not what the window showed: $(cat "$work/compare.txt")"
pictures same "$work/last.ppm" "$work/frames.png" 1 >"$work/compare.txt" 2>&1 ||
    fail "the last frame is not the headless snapshot: $(cat "$work/compare.txt")"
# The screen saved while the picture stood, ring and all, is the recording's last picture.
for shot in $(shots); do
    [ "$shot" = "$first" ] && continue
    pictures same "$shot" "$work/last.ppm" >"$work/compare.txt" 2>&1 ||
        fail "$(basename "$shot") is not the recording's last frame: $(cat "$work/compare.txt")"
done
python3 - "$start" "$end" "$total_ms" "$frames" <<'PY' || fail "the recording's length is off"
import sys
start, end, total_ms, frames = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
wall = end - start
print('recording: %s frames, %.2f s of delays in %.2f s of wall time' % (frames, total_ms / 1000, wall))
sys.exit(0 if abs(total_ms / 1000 - wall) <= 0.05 * wall else 1)
PY
# And it was named, with the length it plays for, in one line as Print Screen's picture is.
length=$(printf '%d.%02d s' $((total_ms / 1000)) $((total_ms % 1000 / 10)))
grep -qxF "zandrel: saved the recording to '$work/run.gif' ($length)" "$work/stderr.txt" ||
    fail "no line named the finished recording and its $length: $(cat "$work/stderr.txt")"

echo "capture test passed"

#!/usr/bin/env bash
# The window shows only what changed, yet never a stale pixel: on a virtual X display, keys
# that run H, purplize the palette in the middle of it (P), run F, stop (x), then run A and
# resize the window in the middle of it, and stop again. Each time the pattern has finished,
# every pixel of the window must be the headless run's picture scaled as the module scales it:
# mixed edges included, black around the picture. Done with the sharp scaling and nearest
# neighbour through memory shared with the server, with SDL's window surface on a server that
# shares none and on one that refuses ours (another user's, as one across ssh does), and with
# SDL's renderer.
#
# The outer ring of picture pixels is left out: F never draws there, so it keeps whatever H
# had drawn by the time P came, which depends on the clock.
# Usage: window_changes.sh ZANDREL_BINARY SOURCE_DIR
bin=${1:?usage: window_changes.sh ZANDREL_BINARY SOURCE_DIR}
src=${2:?usage: window_changes.sh ZANDREL_BINARY SOURCE_DIR}
set -uo pipefail
source "$src/tests/lib.sh"

need_tools Xvfb xdotool xwd convert identify python3 xdpyinfo ipcs
x_leak_suppressions
start_xvfb
shared_display=$DISPLAY
xvfb_start 1280x1024x24 -extension MIT-SHM
unshared_display=$xvfb_display
! DISPLAY=$unshared_display xdpyinfo -queryExtensions | grep -q MIT-SHM ||
    fail "the server started without MIT-SHM still has it"
# A server of nobody's cannot attach our memory, which only we may read.
runs=(sharp nearest sharp:unshared)
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null 2>&1; then
    xvfb_runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    xvfb_start
    xvfb_runner=()
    refused_display=$xvfb_display
    runs+=(sharp:refused)
else
    note "not root: no server of another user, which refuses our shared memory, to run on"
fi
runs+=(sharp:software)
work=$test_work

# The reference: the same keys on the scripted keyboard. F draws no key polls, so x waits
# until F has finished, whenever it came.
cat >"$work/reference.script" <<'SCRIPT'
wait 1
key space
wait 1
key h
wait 40
key p
wait 5
key f x
wait 2
snap frames.raw
key a x
wait 2
snap logo.raw
SCRIPT
(cd "$work" && "$bin" --headless --script reference.script >"$work/headless.txt" 2>&1) ||
    fail "the headless reference run failed"

# Captures the window until it shows the reference (F may still be drawing).
expect_scaled() {
    local wid=$1 scaling=$2 reference=$3 what=$4
    for _ in $(seq 40); do
        if capture_window "$wid" "$work/capture.ppm" &&
            "$(dirname "$bin")/zandrel-window-compare" --whole "$scaling" "$work/capture.ppm" \
                "$work/$reference" 1 >"$work/compare.txt" 2>&1; then
            return 0
        fi
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended before showing $what"
        sleep 0.5
    done
    fail "in the $run run the window does not show $what: $(cat "$work/compare.txt")"
}

# The segments of shared memory the program made that only it may read (the module's; SDL's
# own window surface shares its memory with anyone).
own_segments() {
    ipcs -m -p | awk -v pid="$app_pid" '$3 == pid { print $1 }' | while read -r id; do
        ipcs -m | awk -v id="$id" '$2 == id && $4 == 600'
    done | wc -l
}

# Shared memory with each scaling, SDL's window surface where the server has no MIT-SHM or
# refuses ours, then SDL's renderer (the path taken with a GPU), here with the renderer that
# draws on the CPU.
for run in "${runs[@]}"; do
    scaling=${run%%:*}
    renderer=
    export DISPLAY=$shared_display
    case $run in
        *:unshared) DISPLAY=$unshared_display ;;
        *:refused) DISPLAY=$refused_display ;;
        *:*) renderer=${run#*:} ;;
    esac
    env ${renderer:+SDL_RENDER_DRIVER=$renderer} "$bin" --scaling "$scaling" \
        >"$work/stdout.txt" 2>"$work/stderr.txt" &
    app_pid=$!
    track_pid "$app_pid"
    wid=$(window_id)
    [ -n "$wid" ] || fail "no window called Zandrel appeared"
    timeout 10 xdotool windowfocus --sync "$wid" || fail "cannot focus the window"
    sleep 0.3
    xdotool key space
    sleep 0.5
    # H, P in its middle, then F.
    xdotool key h
    sleep 0.6
    xdotool key p
    sleep 0.3
    xdotool key f
    sleep 0.3
    xdotool key x
    expect_scaled "$wid" "$scaling" frames.raw "F after H and P at the first size"
    segments=$(own_segments)
    case $run in
        sharp | nearest) [ "$segments" -gt 0 ] || fail "the $run run drew without shared memory" ;;
        *:unshared | *:refused)
            [ "$segments" = 0 ] || fail "the $run run kept its shared memory" ;;
    esac
    # A over that, resized while A draws: several rectangles a picture, then a new size.
    xdotool key a
    sleep 0.4
    xdotool windowsize "$wid" 1000 700
    sleep 0.3
    xdotool key x
    expect_scaled "$wid" "$scaling" logo.raw "A after a resize in its middle"
    size=$(identify -format "%wx%h" "$work/capture.ppm")
    [ "$size" = 1000x700 ] || fail "the window is $size after the resize, not 1000x700"
    stop_pid "$app_pid"
done

note "window changes test passed"

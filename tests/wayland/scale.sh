#!/usr/bin/env bash
# The window drawn at the output's own pixels on a headless sway whose output is 1200x900 at
# the scales 1, 1.25, 1.5 and 2, full screen: grim takes the output's pixels, and every one of
# them must be the scripted run's picture scaled by the module's own sharp scaler to 1200x900
# (even pixels, nothing resampled by the compositor, no half-size picture doubled):
#   1. started at each scale, F's frames and then the farewell;
#   2. the scale changed under a running window (2, then 1.25, then 1.5): drawn again at the
#      new one.
# 1200x900 is a whole number of desktop pixels at each scale (960x720, 800x600, 600x450): at
# 1280x960 and 1.5 (853.33 wide) grim itself resamples its capture, whatever the window drew.
# Usage: scale.sh ZANDREL_BINARY SOURCE_DIR
set -uo pipefail
bin=${1:?usage: scale.sh ZANDREL_BINARY SOURCE_DIR}
src=${2:?usage: scale.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/tests/wayland/lib.sh"
need_tools identify
work=$test_work
app_pid=

window_reference "$work" q
start_sway 1 1200x900

set_scale() {
    swaymsg output HEADLESS-1 scale "$1" >/dev/null || fail "sway cannot set the scale $1"
    swaymsg -t get_outputs -r | python3 -c '
import json, sys
sys.exit(json.load(sys.stdin)[0]["scale"] != float(sys.argv[1]))' "$1" ||
        fail "sway's output did not take the scale $1"
}

# The capture expect_window took last is the output's 1200x900 pixels; its colours, noted.
check_capture() {
    local size
    size=$(identify -format '%wx%h' "$work/capture.ppm") || fail "cannot read the capture"
    [ "$size" = 1200x900 ] || fail "at scale $1 the capture is $size, not the output's 1200x900"
    note "scale $1, $2: $(identify -format '%k' "$work/capture.ppm") colours, every pixel as the module scales it"
}

# Starts the window full screen and stops F's frames in it, at the scale given.
show_frames() {
    "$bin" --fullscreen --speed 4 >"$work/stdout.txt" 2>"$work/stderr.txt" &
    app_pid=$!
    wait_window
    wait_view fullscreen 1
    keys " " -s 500 f -s 300 x
    expect_window "$work/frames.raw" 1 "the frames of F at scale $1"
}

# 1.
for scale in 1 1.25 1.5 2; do
    set_scale "$scale"
    show_frames "$scale"
    check_capture "$scale" "F's frames"
    keys q
    expect_window "$work/farewell.raw" 0 "the farewell at scale $scale"
    check_capture "$scale" "the farewell"
    keys x
    expect_end 5 "after the farewell key at scale $scale"
    [ "$status" -eq 0 ] || fail "at scale $scale the program ended with status $status"
    [ ! -s "$work/stderr.txt" ] || fail "at scale $scale: '$(cat "$work/stderr.txt")'"
done

# 2.
set_scale 2
show_frames 2
for scale in 1.25 1.5; do
    set_scale "$scale"
    expect_window "$work/frames.raw" 1 "the frames of F after the scale went to $scale"
    check_capture "$scale" "changed under the window"
done
kill -TERM "$app_pid"
expect_end 2 "after SIGTERM"
app_pid=

stop_sway
echo "Wayland scale test passed"

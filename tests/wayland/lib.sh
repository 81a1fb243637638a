# Shared by the Wayland tests: a headless sway of our own, run as nobody when we are root (sway
# refuses root), with a runtime folder it owns; its outputs, windows and captures. Sourced, not
# run; the caller sets bin and src first.
source "$src/tests/lib.sh"

need_tools sway swaymsg grim wtype python3

# Sway refuses root: as root, it runs as nobody (the command prefix in sway_as), in a runtime
# folder of nobody's. sway_runtime_folder VARIABLE NAME sets the variable to a new such folder.
sway_as=()
[ "$(id -u)" -eq 0 ] && sway_as=(setpriv --reuid nobody --regid nogroup --clear-groups)
sway_runtime_folder() {
    local folder
    folder=$(mktemp -d "/tmp/zandrel-$2.XXXXXX") || fail "cannot make a runtime folder"
    chmod 700 "$folder"
    if [ "$(id -u)" -eq 0 ]; then
        chown nobody: "$folder" || fail "cannot give the runtime folder to nobody"
    fi
    printf -v "$1" '%s' "$folder"
}

# Starts sway on the headless backend with the given number of outputs (default 1), each of
# the given mode (default 1280x960). Sets XDG_RUNTIME_DIR, WAYLAND_DISPLAY, SWAYSOCK and
# sway_pid; DISPLAY goes, so that nothing reaches an X server by mistake.
start_sway() {
    local outputs=${1:-1} mode=${2:-1280x960}
    sway_runtime_folder sway_run sway
    local config="$sway_run/config" i
    {
        for i in $(seq "$outputs"); do
            echo "output HEADLESS-$i mode $mode position $(((i - 1) * ${mode%x*})) 0"
        done
        echo "default_border none"
        echo "default_floating_border none"
        # Tiled windows smaller than the output and not 4:3, so the black around the
        # picture shows.
        echo "gaps inner 20"
    } >"$config"
    chmod 644 "$config"
    [ "$(id -u)" -eq 0 ] && chown nobody: "$config"
    env -i PATH=/usr/bin:/bin HOME="$sway_run" XDG_RUNTIME_DIR="$sway_run" \
        WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS="$outputs" WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_RENDERER=pixman "${sway_as[@]}" sway -c "$config" >>"$test_work/sway.log" 2>&1 &
    sway_pid=$!
    track_pid "$sway_pid"
    export XDG_RUNTIME_DIR=$sway_run
    unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
    local _ socket
    for _ in $(seq 100); do
        socket=$(find "$sway_run" -maxdepth 1 -name 'sway-ipc.*.sock' 2>/dev/null | head -1)
        if [ -S "$sway_run/wayland-1" ] && [ -n "$socket" ] &&
            SWAYSOCK=$socket swaymsg -t get_version >/dev/null 2>&1; then
            export WAYLAND_DISPLAY=wayland-1 SWAYSOCK=$socket
            return 0
        fi
        kill -0 "$sway_pid" 2>/dev/null || fail "sway did not start: $(tail -3 "$test_work/sway.log")"
        sleep 0.1
    done
    fail "sway did not answer"
}

stop_sway() {
    stop_pid "$sway_pid"
    rm -rf "$sway_run"
}

# One field of the Zandrel view in sway's tree: rect (x y w h of its picture), fullscreen
# (0 or 1), inhibit (True or False), title. Empty while there is none.
view() {
    swaymsg -t get_tree 2>/dev/null | python3 -c '
import json, sys
def walk(n):
    if n.get("app_id") == "zandrel":
        return n
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        v = walk(c)
        if v:
            return v
try:
    v = walk(json.load(sys.stdin))
except ValueError:
    v = None
if v:
    r, w = v["rect"], v["window_rect"]
    print({"rect": "%d %d %d %d" % (r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"]),
           "fullscreen": v["fullscreen_mode"], "inhibit": v["inhibit_idle"],
           "title": v["name"]}[sys.argv[1]])' "$1"
}

# Waits up to 10 s for a view field to read the value.
wait_view() {
    local field=$1 value=$2 _
    for _ in $(seq 100); do
        [ "$(view "$field")" = "$value" ] && return 0
        sleep 0.1
    done
    fail "the window's $field is '$(view "$field")', not '$value'"
}

wait_window() {
    local _
    for _ in $(seq 100); do
        [ -n "$(view rect)" ] && return 0
        kill -0 "$app_pid" 2>/dev/null || fail "zandrel ended before its window appeared"
        sleep 0.1
    done
    fail "no Zandrel window appeared in sway"
}

# Types keys with one wtype: its virtual keyboard comes first, the keys a moment later.
keys() {
    timeout 20 wtype -s 300 "$@" || fail "wtype $* failed"
}

# Captures the window's picture (or the whole output) until it shows the reference, scaled
# as the module scales it (sharp, or the scaling named by a fourth argument); black outside
# the 4:3 box.
expect_window() {
    local reference=$1 skip=$2 what=$3 scaling=${4:-sharp} rect x y w h _
    for _ in $(seq 40); do
        rect=$(view rect)
        if [ -n "$rect" ]; then
            read -r x y w h <<<"$rect"
            if grim -t ppm -g "$x,$y ${w}x$h" "$test_work/capture.ppm" 2>/dev/null &&
                window_compare --whole "$scaling" "$test_work/capture.ppm" "$reference" "$skip" \
                    >"$test_work/compare.txt" 2>&1; then
                return 0
            fi
        fi
        kill -0 "$app_pid" 2>/dev/null || fail "zandrel ended before showing $what"
        sleep 0.5
    done
    fail "the window does not show $what at $rect: $(cat "$test_work/compare.txt")"
}

# saver_covers CAPTURE.ppm [WxH]: whether the capture (of the size given) shows the saver's
# picture over the output: more than half of its rows lit, sampled every 8 pixels.
saver_covers() {
    python3 - "$1" "${2:-}" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
header = data.split(b'\n', 3)
width, height = map(int, header[1].split())
pixels = header[3]
if sys.argv[2] and '%dx%d' % (width, height) != sys.argv[2]:
    sys.exit('the capture is %dx%d, not %s' % (width, height, sys.argv[2]))
rows_lit = sum(1 for y in range(0, height, 8)
               if any(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3] != b'\0\0\0'
                      for x in range(0, width, 8)))
sys.exit(0 if rows_lit > height // 8 // 2 else 1)
PY
}

# Waits for the program to end by itself within the given seconds; sets status.
expect_end() {
    gone_within "$app_pid" $(($1 * 10)) || fail "zandrel did not end within $1 s ($2)"
    wait "$app_pid"
    status=$?
    app_pid=
}

#!/usr/bin/env bash
# The Windows saver's cost under wine against wine's own floor: zandrel.scr /s full screen on
# a 1024x768 Xvfb, each pattern with no cycle, side by side with the floor loop
# (zandrel-bench-floor.exe: a topmost popup, a waitable timer at 70 Hz, one column of a DIB
# section sent with one BitBlt a frame) on another 1024x768 Xvfb. Each side has a wine prefix
# of its own, copied from the build's, so that each has its own wineserver; a side's figure is
# the CPU seconds per wall second of the program, its wineserver and its Xvfb together, over
# whole runs (from the program's start to its end, startup included) of 20 s (30 s with
# --long), in 2 rounds (3 with --long). The prefix's background programs (winedevice.exe,
# services.exe, explorer.exe and the rest) run whatever the program does: they are counted
# apart, in the notes, and in neither side's figure.
#
#   bench/windows_cpu_bench.sh WINDOWS_BUILD_DIR [--results FILE] [--long]
set -euo pipefail

windows_build=$(cd "$1" && pwd)
shift
# The prefixes' copies beside the build's prefix, on its disk (a prefix is some 700 MB).
test_work_parent=$windows_build
source "$(dirname "$0")/lib.sh"
bench_options "$@"

run_s=20
rounds=2
if [ -n "$long" ]; then
    run_s=30
    rounds=3
fi
patterns=(H V B S C E F A)
saver=$windows_build/zandrel.scr
floor_exe=$windows_build/zandrel-bench-floor.exe
[ -f "$saver" ] && [ -f "$floor_exe" ] || {
    echo "windows bench: no zandrel.scr or zandrel-bench-floor.exe in $windows_build" >&2
    exit 1
}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
template=$windows_build/wine
if [ ! -f "$template/.zandrel-ready" ]; then
    rm -rf "$template"
    env -u DISPLAY WINEPREFIX="$template" wineboot -i >/dev/null 2>&1
    WINEPREFIX="$template" wineserver -w
    touch "$template/.zandrel-ready"
fi
for side in saver floor; do
    cp -a --reflink=auto "$template" "$bench_work/prefix-$side"
done
on_exit 'for p in "$bench_work"/prefix-*; do WINEPREFIX=$p wineserver -k 2>/dev/null; done'
settings_dir="$bench_work/prefix-saver/drive_c/users/$(id -un)/AppData/Roaming/Zandrel"
mkdir -p "$settings_dir"

bench_start_x saver_display 1024x768
saver_x=$xvfb_pid
bench_start_x floor_display 1024x768
floor_x=$xvfb_pid

# CPU seconds (user + system) of the processes so far.
cpu_of() {
    local total=0 pid ticks
    for pid in "$@"; do
        ticks=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0)
        total=$((total + ticks))
    done
    bench_calc "$total / $(getconf CLK_TCK)"
}

# The prefix's wineserver, and its other programs but PID: those whose environment names it.
server_of() {
    local prefix=$1 pid
    for pid in $(pgrep -U "$(id -u)" '^wineserver' || true); do
        if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -q -x "WINEPREFIX=$prefix"; then
            echo "$pid"
        fi
    done
    return 0
}
background_of() {
    local prefix=$1 program=$2 server=$3 pid
    for pid in $(pgrep -U "$(id -u)" . || true); do
        if [ "$pid" = "$program" ] || [ "$pid" = "$server" ]; then continue; fi
        if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -q -x "WINEPREFIX=$prefix"; then
            echo "$pid"
        fi
    done
    return 0
}

# A persistent wineserver for each prefix, started before the first run, so that its CPU
# can be read from before a program starts to after it ends.
declare -A server
for side in saver floor; do
    WINEPREFIX=$bench_work/prefix-$side wineserver -p
    server[$side]=$(server_of "$bench_work/prefix-$side")
    [ -n "${server[$side]}" ] || { echo "windows bench: no wineserver for the $side" >&2; exit 1; }
done

# One side by side run of pattern P: sets the figures of the round r.
run_pattern() {
    local p=$1 r=$2
    printf 'pattern=%s\r\ncycle=0\r\nsquare-pixels=no\r\n' "$p" >"$settings_dir/settings.txt"
    local saver_server=${server[saver]} floor_server=${server[floor]}
    local s0 f0 sx0 fx0 sb0 fb0 saver_bg floor_bg
    s0=$(cpu_of "$saver_server")
    f0=$(cpu_of "$floor_server")
    sx0=$(cpu_of "$saver_x")
    fx0=$(cpu_of "$floor_x")
    saver_bg=$(background_of "$bench_work/prefix-saver" 0 "$saver_server" | tr '\n' ' ')
    floor_bg=$(background_of "$bench_work/prefix-floor" 0 "$floor_server" | tr '\n' ' ')
    # shellcheck disable=SC2086
    sb0=$(cpu_of $saver_bg)
    # shellcheck disable=SC2086
    fb0=$(cpu_of $floor_bg)
    local started
    started=$(now_ms)
    DISPLAY=$saver_display WINEPREFIX=$bench_work/prefix-saver wine "$saver" /s \
        >/dev/null 2>&1 &
    local saver_pid=$!
    DISPLAY=$floor_display WINEPREFIX=$bench_work/prefix-floor wine "$floor_exe" \
        >/dev/null 2>&1 &
    local floor_pid=$!
    track_pid "$saver_pid"
    track_pid "$floor_pid"
    sleep "$run_s"
    # Background programs that started with the run are the prefix's too.
    saver_bg=$(background_of "$bench_work/prefix-saver" "$saver_pid" "$saver_server" | tr '\n' ' ')
    floor_bg=$(background_of "$bench_work/prefix-floor" "$floor_pid" "$floor_server" | tr '\n' ' ')
    local wall sp fp ss fs sx fx sb fb
    sp=$(cpu_of "$saver_pid")
    fp=$(cpu_of "$floor_pid")
    ss=$(cpu_of "$saver_server")
    fs=$(cpu_of "$floor_server")
    sx=$(cpu_of "$saver_x")
    fx=$(cpu_of "$floor_x")
    # shellcheck disable=SC2086
    sb=$(cpu_of $saver_bg)
    # shellcheck disable=SC2086
    fb=$(cpu_of $floor_bg)
    wall=$(bench_calc "($(now_ms) - $started) / 1000")
    kill -0 "$saver_pid" 2>/dev/null || echo "windows bench: the saver of $p ended early" >&2
    kill -0 "$floor_pid" 2>/dev/null || echo "windows bench: the floor loop ended early" >&2
    DISPLAY=$saver_display xdotool key x 2>/dev/null || true
    DISPLAY=$floor_display xdotool key x 2>/dev/null || true
    sleep 1
    kill "$saver_pid" "$floor_pid" 2>/dev/null || true
    wait "$saver_pid" "$floor_pid" 2>/dev/null || true
    local -n out=figures_$r
    out[$p.program]=$(bench_calc "$sp / $wall")
    out[$p.server]=$(bench_calc "($ss - $s0) / $wall")
    out[$p.x]=$(bench_calc "($sx - $sx0) / $wall")
    out[$p.background]=$(bench_calc "($sb - $sb0) / $wall")
    out[$p.total]=$(bench_calc "(${out[$p.program]} + ${out[$p.server]} + ${out[$p.x]})")
    out[$p.floor_program]=$(bench_calc "$fp / $wall")
    out[$p.floor_server]=$(bench_calc "($fs - $f0) / $wall")
    out[$p.floor_x]=$(bench_calc "($fx - $fx0) / $wall")
    out[$p.floor_background]=$(bench_calc "($fb - $fb0) / $wall")
    out[$p.floor]=$(bench_calc \
        "(${out[$p.floor_program]} + ${out[$p.floor_server]} + ${out[$p.floor_x]})")
    out[$p.ratio]=$(bench_ratio "${out[$p.total]}" "${out[$p.floor]}")
}

for r in $(seq "$rounds"); do
    declare -A "figures_$r"
    for p in "${patterns[@]}"; do
        run_pattern "$p" "$r"
    done
done

# Over the rounds: min and median of one figure of a pattern.
over_rounds() {
    local p=$1 what=$2 r values=()
    for r in $(seq "$rounds"); do
        local -n f=figures_$r
        values+=("${f[$p.$what]}")
    done
    bench_stats "${values[@]}"
}

for p in "${patterns[@]}"; do
    goal=1.3
    [ "$p" = E ] && goal=1.6
    read -r total_min total_med < <(over_rounds "$p" total)
    read -r floor_min floor_med < <(over_rounds "$p" floor)
    read -r ratio_min ratio_med < <(over_rounds "$p" ratio)
    bench_row "pattern $p: zandrel.scr /s, program + wineserver + Xvfb, against the floor loop" \
        "$total_med CPU s/s (min $total_min)" \
        "$floor_med CPU s/s (min $floor_min; the floor loop, one column a frame)" \
        "$ratio_med" "$goal"
    bench_note "pattern $p over the floor loop: min ${ratio_min}x, median ${ratio_med}x"
done
for r in $(seq "$rounds"); do
    declare -n f=figures_$r
    line="round $r, zandrel.scr program + wineserver + Xvfb (background) / floor loop's:"
    for p in "${patterns[@]}"; do
        line+=" $p ${f[$p.program]} + ${f[$p.server]} + ${f[$p.x]} (${f[$p.background]}) /"
        line+=" ${f[$p.floor_program]} + ${f[$p.floor_server]} + ${f[$p.floor_x]} (${f[$p.floor_background]});"
    done
    bench_note "${line%;}"
    unset -n f
done
bench_note "each figure is the CPU seconds per wall second over a whole run of ${run_s} s, from \
the program's start to its end, in $rounds rounds, the saver and the floor loop side by side on \
1024x768 Xvfbs, each with a wine prefix and wineserver of its own; the prefixes' background \
programs (winedevice.exe, services.exe, explorer.exe and the rest), in brackets, are counted \
apart and in neither figure"
bench_table "The Windows saver under wine, against wine's floor" "$results"

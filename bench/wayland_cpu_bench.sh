#!/usr/bin/env bash
# What the window costs on Wayland against what it costs on X: for every pattern, zandrel on a
# headless sway and zandrel on an Xvfb, both 1280x960 and paced, side by side over the same
# seconds, each figure the program's CPU and its display server's together. Both run the
# full-screen picture of --saver with one pattern (--pattern, --cycle 0), which needs no key to
# start and no window manager to be full screen on the bare Xvfb.
#
#   bench/wayland_cpu_bench.sh ZANDREL BENCH_DIR [--results FILE]
set -euo pipefail

zandrel=$1
bench_dir=$2
shift 2
source "$(dirname "$0")/lib.sh"
bench_options "$@"

patterns=(H V B S F C E A)
from=4
to=10
sway_pids=()
sway_dirs=()
stop_sways() {
    local p
    for p in "${sway_pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${sway_pids[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "${sway_dirs[@]}"
}
on_exit stop_sways

# bench_start_sway DIR_VAR: a headless sway with one 1280x960 output, as nobody when we are
# root (sway refuses root), with a runtime folder it owns; sets DIR_VAR to that folder, whose
# socket is wayland-1. Its process id is then ${sway_pids[-1]}.
bench_start_sway() {
    local run_dir as=()
    run_dir=$(mktemp -d /tmp/zandrel-bench-sway.XXXXXX)
    chmod 700 "$run_dir"
    printf 'output HEADLESS-1 mode 1280x960\n' >"$run_dir/config"
    if [ "$(id -u)" -eq 0 ]; then
        chown -R nobody: "$run_dir"
        as=(setpriv --reuid nobody --regid nogroup --clear-groups)
    fi
    env -i PATH=/usr/bin:/bin HOME="$run_dir" XDG_RUNTIME_DIR="$run_dir" WLR_BACKENDS=headless \
        WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${as[@]}" sway -c "$run_dir/config" \
        >/dev/null 2>&1 &
    sway_pids+=($!)
    sway_dirs+=("$run_dir")
    local tries=0
    while [ ! -S "$run_dir/wayland-1" ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 200 ]; then
            echo "sway did not start" >&2
            exit 1
        fi
        sleep 0.05
    done
    printf -v "$1" '%s' "$run_dir"
}

echo "Wayland CPU: every pattern on sway and on Xvfb, 1280x960, side by side" >&2
for p in "${patterns[@]}"; do
    bench_start_sway dir
    env -u DISPLAY XDG_RUNTIME_DIR="$dir" WAYLAND_DISPLAY=wayland-1 \
        "$bench_dir/zandrel_launch" --pid-file "$bench_work/w_$p.pid" --cpu-from "$from" \
        --cpu-to "$to" --limit "$((to + 1))" --server-pid "${sway_pids[-1]}" -- \
        "$zandrel" --saver --pattern "$p" --cycle 0 >"$bench_work/w_$p.out" \
        2>"$bench_work/w_$p.err" &
    wayland_launcher=$!
    bench_start_x display 1280x960
    env -u WAYLAND_DISPLAY DISPLAY="$display" "$bench_dir/zandrel_launch" \
        --pid-file "$bench_work/x_$p.pid" --cpu-from "$from" --cpu-to "$to" \
        --limit "$((to + 1))" --server-pid "$xvfb_pid" -- \
        "$zandrel" --saver --pattern "$p" --cycle 0 >"$bench_work/x_$p.out" \
        2>"$bench_work/x_$p.err" &
    x_launcher=$!
    wait "$wayland_launcher" || true
    wait "$x_launcher" || true
    # Only the pair measured runs at a time.
    kill "${sway_pids[-1]}" "$xvfb_pid" 2>/dev/null || true
done

text=""
for p in "${patterns[@]}"; do
    w=$(bench_value "w_$p" combined_cpu_per_wall)
    x=$(bench_value "x_$p" combined_cpu_per_wall)
    bench_row "pattern $p, 1280x960, zandrel + sway" "$w CPU s/s" "$x CPU s/s (zandrel + Xvfb)" \
        "$(bench_ratio "$w" "$x")" 1.5
    text+=" $p $(bench_value "w_$p" cpu_per_wall) + $(bench_value "w_$p" server_cpu_per_wall)"
    text+=" against $(bench_value "x_$p" cpu_per_wall) + $(bench_value "x_$p" server_cpu_per_wall);"
done
bench_note "each figure is the CPU seconds per wall second of zandrel and of its display \
server together, from ${from} s to ${to} s; the Wayland module on a headless sway (pixman \
renderer) beside the X11 module on an Xvfb of the same size, each pair at the same time"
bench_note "program + server, Wayland against X11:${text%;}"

bench_table "Wayland: window and sway CPU, side by side with the X11 path" "$results"

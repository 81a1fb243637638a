#!/usr/bin/env bash
# What the window costs on Wayland, against the Wayland floor and against the X11 path: every
# pattern on a headless sway of its own and on an Xvfb of its own, all 1280x960 and paced,
# beside the Wayland floor loop (a bare wl_shm client that sends one changed column at each
# frame callback, the output's refresh rate) on a sway of its own and the X11 floor loop (one
# changed column at 70 Hz) on an Xvfb of its own, all side by side in one batch, the batch
# repeated, each figure the CPU of the program and of its display server together over whole
# runs. zandrel shows the full-screen picture of --saver with one pattern (--pattern,
# --cycle 0), which needs no key to start and no window manager to be full screen on a bare
# Xvfb. sway presents at its output's 60 Hz where the X11 path takes 70, so each figure is
# compared per frame as well as per second.
#
#   bench/wayland_cpu_bench.sh ZANDREL BENCH_DIR [--results FILE]
set -euo pipefail

zandrel=$1
bench_dir=$2
shift 2
source "$(dirname "$0")/lib.sh"
bench_options "$@"

patterns=(H V B S F C E A)
reps=${ZANDREL_BENCH_ROUNDS:-3}  # fewer only to try the script out
# Whole runs, as in the X11 CPU figures: 22 s, more than two runs of the longest pattern (E,
# 9.1 s), from after every program has shown its first picture.
from=4
to=26
size=1280x960
sway_pids=()
sway_dirs=()
stop_sways() {
    local p
    for p in "${sway_pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${sway_pids[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "${sway_dirs[@]}"
    sway_pids=()
    sway_dirs=()
}
on_exit stop_sways

# bench_start_sway DIR_VAR: a headless sway with one 1280x960 output, as nobody when we are
# root (sway refuses root), with a runtime folder it owns; sets DIR_VAR to that folder, whose
# socket is wayland-1. Its process id is then ${sway_pids[-1]}.
bench_start_sway() {
    local run_dir as=()
    run_dir=$(mktemp -d /tmp/zandrel-bench-sway.XXXXXX)
    chmod 700 "$run_dir"
    printf 'output HEADLESS-1 mode %s\n' "$size" >"$run_dir/config"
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

# on_sway NAME -- PROGRAM ARGS...: NAME on a sway of its own, counted with it.
on_sway() {
    local name=$1 dir
    shift 2
    bench_start_sway dir
    env -u DISPLAY XDG_RUNTIME_DIR="$dir" WAYLAND_DISPLAY=wayland-1 \
        "$bench_dir/zandrel_launch" --pid-file "$bench_work/$name.pid" --cpu-from "$from" \
        --cpu-to "$to" --limit "$((to + 1))" --server-pid "${sway_pids[-1]}" -- "$@" \
        >"$bench_work/$name.out" 2>"$bench_work/$name.err" &
    echo $! >"$bench_work/$name.launcher"
}

# on_x NAME -- PROGRAM ARGS...: NAME on an Xvfb of its own, counted with it.
on_x() {
    local name=$1 display
    shift 2
    bench_start_x display "$size"
    env -u WAYLAND_DISPLAY DISPLAY="$display" "$bench_dir/zandrel_launch" \
        --pid-file "$bench_work/$name.pid" --cpu-from "$from" --cpu-to "$to" \
        --limit "$((to + 1))" --server-pid "$xvfb_pid" -- "$@" >"$bench_work/$name.out" \
        2>"$bench_work/$name.err" &
    echo $! >"$bench_work/$name.launcher"
}

for rep in $(seq "$reps"); do
    echo "Wayland CPU, round $rep of $reps: every pattern on sway and on Xvfb, $size, and both" \
        "floor loops, side by side, $((to - from)) s" >&2
    for p in "${patterns[@]}"; do
        on_sway "w_${p}_$rep" -- "$zandrel" --saver --pattern "$p" --cycle 0 --stats
        on_x "x_${p}_$rep" -- "$zandrel" --saver --pattern "$p" --cycle 0 --stats
    done
    on_sway "wfloor_$rep" -- "$bench_dir/zandrel_bare_wayland" --seconds "$((to + 1))"
    on_x "xfloor_$rep" -- "$bench_dir/zandrel_bare_sdl" --changed --size "$size" --stats \
        --seconds "$((to + 1))"
    for p in "${patterns[@]}"; do
        bench_wait "w_${p}_$rep"
        bench_wait "x_${p}_$rep"
    done
    bench_wait "wfloor_$rep"
    bench_wait "xfloor_$rep"
    stop_sways
    for pid in "${bench_x_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${bench_x_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    bench_x_pids=()
done

combined() { bench_value "$1" combined_cpu_per_wall; }
# frame_rate NAME: frames a second over the whole run, from the program's own count (--stats
# for zandrel and the X11 floor loop, the Wayland floor loop's closing line).
frame_rate() {
    local line
    line=$(grep -hE 'frames presented|^frames ' "$bench_work/$1.err" "$bench_work/$1.out" \
        2>/dev/null | head -n 1)
    if [[ $line =~ ([0-9]+)\ frames\ presented.*in\ ([0-9.]+)\ s ]] ||
        [[ $line =~ ^frames\ ([0-9]+)\ in\ ([0-9.]+)\ s ]]; then
        bench_calc "sprintf(\"%.2f\", ${BASH_REMATCH[1]} / ${BASH_REMATCH[2]})"
    elif [[ $line =~ ^frames\ ([0-9]+), ]]; then
        # The X11 floor loop's --stats: its frames over the seconds it was asked to run.
        bench_calc "sprintf(\"%.2f\", ${BASH_REMATCH[1]} / $((to + 1)))"
    else
        echo n/a
    fi
}
# per_frame NAME: CPU microseconds a frame, program and server together.
per_frame() {
    local cpu rate
    cpu=$(combined "$1")
    rate=$(frame_rate "$1")
    if bench_is_number "$cpu" && bench_is_number "$rate" && [ "$(bench_calc "$rate > 0")" = 1 ]
    then
        bench_calc "sprintf(\"%.1f\", $cpu / $rate * 1e6)"
    else
        echo n/a
    fi
}
over_rounds() {
    local fn=$1 subject=$2 rep values=()
    for rep in $(seq "$reps"); do values+=("$($fn "${subject}_$rep")"); done
    bench_stats "${values[@]}"
}
ratio_rounds() {
    local a=$1 b=$2 fn=${3:-combined} rep values=()
    for rep in $(seq "$reps"); do
        values+=("$(bench_ratio "$($fn "${a}_$rep")" "$($fn "${b}_$rep")")")
    done
    bench_stats "${values[@]}"
}

read -r wf_min wf_med < <(over_rounds combined wfloor)
read -r wff_min wff_med < <(over_rounds per_frame wfloor)
for p in "${patterns[@]}"; do
    read -r v_min v_med < <(over_rounds combined "w_$p")
    read -r f_min f_med < <(over_rounds per_frame "w_$p")
    read -r r_min r_med < <(ratio_rounds "w_$p" wfloor)
    bench_row "pattern $p, $size, zandrel + sway, against the Wayland floor loop" \
        "$v_med CPU s/s (min $v_min), $f_med us a frame" \
        "$wf_med CPU s/s (min $wf_min), $wff_med us a frame (one column a frame)" "$r_med" 1.3
    bench_note "pattern $p on Wayland over the Wayland floor loop: min ${r_min}x, median ${r_med}x"
done
for p in "${patterns[@]}"; do
    read -r v_min v_med < <(over_rounds combined "w_$p")
    read -r x_min x_med < <(over_rounds combined "x_$p")
    read -r r_min r_med < <(ratio_rounds "w_$p" "x_$p")
    bench_row "pattern $p, $size, zandrel + sway against zandrel + Xvfb, per second" \
        "$v_med CPU s/s (min $v_min)" "$x_med CPU s/s (min $x_min)" "$r_med" 1.5
done
for p in "${patterns[@]}"; do
    read -r v_min v_med < <(over_rounds per_frame "w_$p")
    read -r x_min x_med < <(over_rounds per_frame "x_$p")
    read -r r_min r_med < <(ratio_rounds "w_$p" "x_$p" per_frame)
    bench_row "pattern $p, $size, zandrel + sway against zandrel + Xvfb, per frame" \
        "$v_med us a frame (min $v_min)" "$x_med us a frame (min $x_min)" "$r_med" 1.5
done
read -r xf_min xf_med < <(over_rounds combined xfloor)
read -r r_min r_med < <(ratio_rounds wfloor xfloor)
read -r rf_min rf_med < <(ratio_rounds wfloor xfloor per_frame)
bench_note "the floor loops, program + server: Wayland $wf_med CPU s/s (min $wf_min), X11 \
$xf_med (min $xf_min); Wayland over X11 ${r_med}x a second, ${rf_med}x a frame, with no goal"
bench_note "sway presents at its output's 60 Hz where the X11 path takes 70 frames a second: \
per frame is each figure over the program's own count of frames a second (--stats, and the \
Wayland floor loop's own count)"
for rep in $(seq "$reps"); do
    text=""
    for p in "${patterns[@]}"; do
        text+=" $p $(bench_value "w_${p}_$rep" cpu_per_wall) + \
$(bench_value "w_${p}_$rep" server_cpu_per_wall) at $(frame_rate "w_${p}_$rep") Hz against \
$(bench_value "x_${p}_$rep" cpu_per_wall) + $(bench_value "x_${p}_$rep" server_cpu_per_wall) at \
$(frame_rate "x_${p}_$rep") Hz;"
    done
    bench_note "round $rep, program + server, Wayland against X11:${text%;}; the floor loops \
$(bench_value "wfloor_$rep" cpu_per_wall) + $(bench_value "wfloor_$rep" server_cpu_per_wall) at \
$(frame_rate "wfloor_$rep") Hz and $(bench_value "xfloor_$rep" cpu_per_wall) + \
$(bench_value "xfloor_$rep" server_cpu_per_wall) at $(frame_rate "xfloor_$rep") Hz"
done
bench_note "each figure is the CPU seconds per wall second of the program and of its display \
server together, from ${from} s to ${to} s, in $reps rounds, every subject on a server of its \
own and all side by side; the Wayland module on a headless sway (pixman renderer), the X11 \
module on an Xvfb of the same size; the verdict goes by the median of the rounds"

bench_table "Wayland: window and sway CPU, against the Wayland floor and the X11 path" "$results"

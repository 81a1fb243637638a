#!/usr/bin/env bash
# The window under Xvfb, at its default pace and size, measured from outside against the bare
# SDL loops beside it (the software renderer, and the window surface; each figure is held to
# the cheaper of the two): CPU per wall second, CPU while it only waits, frame pacing,
# start-up to the first frame shown, peak resident memory (also beside a plain C loop), and
# the growth of resident memory over an unpaced auto-cycle run. Saver mode's CPU is held to
# the window's. (Recording's cost is in window_cpu_bench.sh, with the server's share.)
#
#   bench/window_bench.sh ZANDREL BENCH_DIR [--long] [--results FILE]
#
# The growth run lasts 70 seconds (samples at 10 s and 70 s); --long makes it the full ten
# minutes, sampled after the first minute and at the end.
set -euo pipefail

zandrel=$1
bench_dir=$2
shift 2
source "$(dirname "$0")/lib.sh"
bench_options "$@"

shim="$bench_dir/zandrel_present_stamp.so"
bare="$bench_dir/zandrel_bare_sdl"
bare_c="$bench_dir/zandrel_bare_sdl_c"
if [ "$long" = yes ]; then growth_first=60 growth_last=600; else growth_first=10 growth_last=70; fi
# The steady state: after the window is up and the first key has left the title.
from=3
to=13

echo "window: starting the Xvfb servers" >&2
bench_start_x x_growth
bench_start_x x_a
bench_start_x x_b
bench_start_x x_c
bench_start_x x_d
bench_start_x x_e
# Saver mode draws in the root window: a screen of the window's size gives the same picture.
bench_start_x x_saver 960x720

# The growth run goes on in the background, on its own server, while the rest is measured.
echo "window: memory growth run, ${growth_last} s, unpaced, a new pattern every second" >&2
bench_launch growth "$x_growth" --rss-at "$growth_first,$growth_last" \
    --limit "$((growth_last + 1))" -- "$zandrel" --unpaced --allow-flashing 1
bench_key "$x_growth" "$(bench_window growth "$x_growth")" space

# The default pace, side by side with the bare loops at the same size and rate.
echo "window: CPU and pacing at the default pace, beside the bare loops (${to} s)" >&2
bench_launch bare "$x_a" --cpu-from "$from" --cpu-to "$to" --limit 30 --preload "$shim" \
    --present-log "$bench_work/bare.presents" -- "$bare" --seconds "$((to + 1))"
bench_launch bare_surface "$x_c" --cpu-from "$from" --cpu-to "$to" --limit 30 --preload "$shim" \
    --present-log "$bench_work/bare_surface.presents" -- "$bare" --surface --seconds "$((to + 1))"
bench_launch pace "$x_b" --cpu-from "$from" --cpu-to "$to" --limit 30 --preload "$shim" \
    --present-log "$bench_work/pace.presents" -- "$zandrel" --stats
# The plainest loop, in C: the floor of a window program's resident memory. It carries the
# present logger too, as every program measured here does.
bench_launch bare_c "$x_e" --cpu-from "$from" --cpu-to "$to" --limit 30 --preload "$shim" \
    --present-log "$bench_work/bare_c.presents" -- "$bare_c" "$((to + 1))"
pace_window=$(bench_window pace "$x_b")
bench_key "$x_b" "$pace_window" space
sleep "$to"
bench_key "$x_b" "$pace_window" q
sleep 1
bench_key "$x_b" "$pace_window" space
bench_wait bare
bench_wait bare_surface
bench_wait pace
bench_wait bare_c

# Only waiting: the title screen, and the idle state that an unlisted key leaves.
echo "window: CPU on the title screen and in the idle state (${to} s)" >&2
bench_launch title "$x_a" --cpu-from "$from" --cpu-to "$to" --limit "$((to + 1))" -- "$zandrel"
bench_launch idle "$x_b" --cpu-from "$from" --cpu-to "$to" --limit "$((to + 1))" -- "$zandrel"
bench_launch saver "$x_saver" --cpu-from "$from" --cpu-to "$to" --limit "$((to + 1))" -- \
    "$zandrel" --root --pattern H --cycle 0
idle_window=$(bench_window idle "$x_b")
bench_key "$x_b" "$idle_window" space
sleep 1
bench_key "$x_b" "$idle_window" x
bench_wait title
bench_wait idle
bench_wait saver

# Start-up, one program at a time, taking turns; the median of five each. Each is timed to its
# first picture that shows something, read back from the server: a row of the screen through
# the first line of zandrel's title (row 14 of the 960x720 window, which the server centres on
# its 1280x1024 screen), which every frame of the bare loops lights too. The present logger
# in every one of them times the first present as well, which for zandrel is a black frame.
title_row=$(((1024 - 720) / 2 + 14))
echo "window: start-up to the first picture shown, five runs each" >&2
declare -A starts
declare -A presents
for _ in 1 2 3 4 5; do
    for program in bare bare_surface bare_c zandrel; do
        case $program in
            bare) command=("$bare") ;;
            bare_surface) command=("$bare" --surface) ;;
            bare_c) command=("$bare_c" 20) ;;
            zandrel) command=("$zandrel") ;;
        esac
        bench_launch "start_$program" "$x_a" --first-picture "$title_row" --limit 20 \
            --preload "$shim" --present-log "$bench_work/start.presents" -- "${command[@]}"
        bench_wait "start_$program"
        starts[$program]+=" $(bench_value "start_$program" first_picture_ms)"
        presents[$program]+=" $(bench_value "start_$program" first_present_ms)"
    done
done
median() { printf '%s\n' "$@" | sort -g | sed -n 3p; }

echo "window: waiting for the growth run to end" >&2
bench_wait growth

# The figures. The yardstick of each is the cheaper bare loop.
# cheaper A_VALUE A_NAME B_VALUE B_NAME: the smaller value and its name, or n/a.
cheaper() {
    if bench_is_number "$1" && bench_is_number "$3"; then
        if [ "$(bench_calc "$1 <= $3")" = 1 ]; then echo "$1 $2"; else echo "$3 $4"; fi
    elif bench_is_number "$1"; then
        echo "$1 $2"
    elif bench_is_number "$3"; then
        echo "$3 $4"
    else
        echo "n/a none"
    fi
}

pace_cpu=$(bench_value pace cpu_per_wall)
read -r bare_cpu bare_name < <(cheaper "$(bench_value bare cpu_per_wall)" "software renderer" \
    "$(bench_value bare_surface cpu_per_wall)" "window surface")
bench_row "window, CPU per wall second at the default pace (pattern H)" \
    "$pace_cpu CPU s/s" "$bare_cpu CPU s/s (bare loop, $bare_name, 70 Hz)" \
    "$(bench_ratio "$pace_cpu" "$bare_cpu")" 1.25
bench_note "CPU per wall second of the bare loops: software renderer $(bench_value bare \
cpu_per_wall), window surface $(bench_value bare_surface cpu_per_wall); frames zandrel showed \
from ${from} s to ${to} s: $(bench_value pace frames), the bare loops $(bench_value bare frames) \
and $(bench_value bare_surface frames)"
for state in title idle; do
    cpu=$(bench_value "$state" cpu_per_wall)
    case $state in
        title) what="on the title screen" ;;
        idle) what="in the idle state (after an unlisted key)" ;;
    esac
    bench_row "window, CPU per wall second $what" "$cpu CPU s/s" "(absolute)" "$cpu" 0.02 \
        " CPU s/s"
done

saver_cpu=$(bench_value saver cpu_per_wall)
bench_row "saver mode, CPU per wall second (--root on a 960x720 screen, pattern H)" \
    "$saver_cpu CPU s/s" "$pace_cpu CPU s/s (the window, 960x720, pattern H)" \
    "$(bench_ratio "$saver_cpu" "$pace_cpu")" 1.1

stats=$(grep -h 'frames presented' "$bench_work/pace.err" || true)
stats_mean=$(sed -n 's/.*mean \([0-9.]*\) ms.*/\1/p' <<<"$stats")
stats_p99=$(sed -n 's/.*percentile \([0-9.]*\) ms.*/\1/p' <<<"$stats")
bench_row "window, frame pacing (--stats): 99th percentile over mean interval" \
    "p99 ${stats_p99:-n/a} ms" "mean ${stats_mean:-n/a} ms" \
    "$(bench_ratio "${stats_p99:-n/a}" "${stats_mean:-n/a}")" 1.5
log_mean=$(bench_value pace mean_interval_ms)
log_p99=$(bench_value pace p99_interval_ms)
bench_row "window, frame pacing seen from outside, ${from} s to ${to} s" \
    "p99 $log_p99 ms" "mean $log_mean ms" "$(bench_ratio "$log_p99" "$log_mean")" 1.5
bench_note "zandrel's --stats: ${stats:-none}; the bare loops seen from outside: mean \
$(bench_value bare mean_interval_ms) and $(bench_value bare_surface mean_interval_ms) ms, \
p99 $(bench_value bare p99_interval_ms) and $(bench_value bare_surface p99_interval_ms) ms"

# shellcheck disable=SC2086
zandrel_start=$(median ${starts[zandrel]})
read -r bare_start bare_name < <(cheaper "$(median ${starts[bare]})" "software renderer" \
    "$(median ${starts[bare_surface]})" "window surface")
bench_row "window, exec to the first picture that shows something (median of 5)" \
    "$zandrel_start ms (the title)" "$bare_start ms (bare loop, $bare_name)" \
    "$(bench_ratio "$zandrel_start" "$bare_start")" 1.5
# shellcheck disable=SC2086
bare_c_start=$(median ${starts[bare_c]})
bench_row "window, exec to the first picture that shows something, beside a plain C loop" \
    "$zandrel_start ms (the title)" "$bare_c_start ms (bare loop in C, window surface)" \
    "$(bench_ratio "$zandrel_start" "$bare_c_start")" 1.5
bench_note "start-up to the first picture, read back from the server (a pixel of row \
$title_row of the screen not black), runs in ms: zandrel${starts[zandrel]}; bare loop, \
software renderer${starts[bare]}; window surface${starts[bare_surface]}; in C${starts[bare_c]}"
# A first present that comes before the first picture shows black: said only where it does.
for program in zandrel bare bare_surface bare_c; do
    # shellcheck disable=SC2086
    p=$(median ${presents[$program]})
    s=$(median ${starts[$program]})
    if bench_is_number "$p" && bench_is_number "$s" && [ "$(bench_calc "$s - $p > 2")" = 1 ]; then
        bench_note "$program presents first a black frame, at $p ms (median; runs in \
ms:${presents[$program]}), $(bench_calc "sprintf(\"%.1f\", $s - $p)") ms before its first picture"
    fi
done

pace_rss=$(bench_value pace maxrss_kb)
read -r bare_rss bare_name < <(cheaper "$(bench_value bare maxrss_kb)" "software renderer" \
    "$(bench_value bare_surface maxrss_kb)" "window surface")
bench_row "window, peak resident memory" "$pace_rss KB" "$bare_rss KB (bare loop, $bare_name)" \
    "$(bench_ratio "$pace_rss" "$bare_rss")" 1.1
bare_c_rss=$(bench_value bare_c maxrss_kb)
bench_row "window, peak resident memory, beside a plain C loop" "$pace_rss KB" \
    "$bare_c_rss KB (bare loop in C, window surface)" "$(bench_ratio "$pace_rss" "$bare_c_rss")" 1.1

rss_first=$(bench_value growth "rss_kb_at_$growth_first")
rss_last=$(bench_value growth "rss_kb_at_$growth_last")
growth=n/a
if bench_is_number "$rss_first" && bench_is_number "$rss_last" && [ "$rss_first" -gt 0 ]; then
    growth=$((rss_last - rss_first))
fi
bench_row "window, resident memory growth, unpaced auto-cycle, ${growth_first} s to ${growth_last} s" \
    "$rss_last KB at ${growth_last} s" "$rss_first KB at ${growth_first} s" "$growth" 256 " KB"
[ "$long" = yes ] || bench_note "the growth run was the short one; scripts/bench --long runs the full ten minutes"

bench_table "Window under Xvfb, 960x720" "$results"

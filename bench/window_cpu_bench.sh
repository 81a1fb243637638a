#!/usr/bin/env bash
# What a window costs the machine: the CPU of the program and of the X server behind it,
# counted together over the same seconds, each program on an X server of its own, all of them
# side by side in one batch:
#   - zandrel at its default pace and size (960x720), every pattern, with either scaling;
#   - the bare SDL loops: the whole frame through the software renderer or the window surface
#     at 70 Hz, and one that changes a column a frame and sends only that column (the floor
#     of a present that sends only what changed);
#   - eight desktop screen-saver hacks, each drawing with -window-id into the root window of a
#     960x720 server: a window of the same size.
# Then, in a second batch, the growth: every pattern full screen on a 1920x1440 server beside
# the same on a 960x720 one.
#
#   bench/window_cpu_bench.sh ZANDREL BENCH_DIR [--results FILE]
set -euo pipefail

zandrel=$1
bench_dir=$2
shift 2
source "$(dirname "$0")/lib.sh"
bench_options "$@"

bare="$bench_dir/zandrel_bare_sdl"
hack_dir=/usr/libexec/xscreensaver
hacks=(deco rorschach kaleidescope attraction squiral munch substrate xflame)
patterns=(H V B S F C E A)
scalings=(sharp nearest)
# After the windows are up and every pattern has been selected.
from=5
to=10

# bench_subject NAME SIZE -- PROGRAM ARGS...: starts NAME on a server of its own.
bench_subject() {
    local name=$1 size=$2 display
    shift 3
    bench_start_x display "$size"
    printf '%s\n' "$display" >"$bench_work/$name.display"
    bench_launch "$name" "$display" --cpu-from "$from" --cpu-to "$to" --limit "$((to + 1))" \
        --server-pid "$xvfb_pid" -- "$@"
}
display_of() { cat "$bench_work/$1.display"; }

# zandrel's windows: a key leaves the title, then the pattern's letter selects it.
select_patterns() {
    local name letter
    for name in "$@"; do
        bench_key "$(display_of "$name")" "$(bench_window "$name" "$(display_of "$name")")" space
    done
    sleep 0.5
    for name in "$@"; do
        letter=${name#*_}
        letter=${letter%%_*}
        bench_key "$(display_of "$name")" "$(bench_window "$name" "$(display_of "$name")")" \
            "${letter,,}"
    done
}

echo "window CPU: zandrel in every pattern, the bare loops and the hacks, side by side" >&2
names=()
for scaling in "${scalings[@]}"; do
    for p in "${patterns[@]}"; do
        bench_subject "z_${p}_$scaling" 1280x1024 -- "$zandrel" --scaling "$scaling"
        names+=("z_${p}_$scaling")
    done
done
bench_subject bare_renderer 1280x1024 -- "$bare" --seconds "$((to + 1))"
bench_subject bare_surface 1280x1024 -- "$bare" --surface --seconds "$((to + 1))"
bench_subject bare_changed 1280x1024 -- "$bare" --changed --seconds "$((to + 1))"
for hack in "${hacks[@]}"; do
    bench_start_x hack_display 960x720
    root=$(DISPLAY=$hack_display xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
    bench_launch "hack_$hack" "$hack_display" --cpu-from "$from" --cpu-to "$to" \
        --limit "$((to + 1))" --server-pid "$xvfb_pid" -- \
        "$hack_dir/$hack" -window-id "$root"
done
select_patterns "${names[@]}"
for name in "${names[@]}" bare_renderer bare_surface bare_changed; do bench_wait "$name"; done
for hack in "${hacks[@]}"; do bench_wait "hack_$hack"; done

echo "window CPU: growth, every pattern full screen at 960x720 and 1920x1440" >&2
growth=()
for p in "${patterns[@]}"; do
    bench_subject "g_${p}_small" 960x720 -- "$zandrel" --fullscreen
    bench_subject "g_${p}_large" 1920x1440 -- "$zandrel" --fullscreen
    growth+=("g_${p}_small" "g_${p}_large")
done
select_patterns "${growth[@]}"
for name in "${growth[@]}"; do bench_wait "$name"; done

# The figures. The goal is held against the cheaper of the whole-frame bare loops; the loop
# that sends only the changed column is the floor, and each pattern's ratio to it is noted.
combined() { bench_value "$1" combined_cpu_per_wall; }
full=n/a
full_what="no bare loop ran"
for b in bare_renderer bare_surface; do
    v=$(combined "$b")
    bench_is_number "$v" || continue
    if ! bench_is_number "$full" || [ "$(bench_calc "$v < $full")" = 1 ]; then
        full=$v
        case $b in
            bare_renderer) full_what="bare loop, software renderer, whole frames" ;;
            bare_surface) full_what="bare loop, window surface, whole frames" ;;
        esac
    fi
done
floor=$(combined bare_changed)

median() { printf '%s\n' "$@" | grep -E '^[0-9.]+$' | sort -g | awk '{ v[NR] = $1 }
    END { if (NR == 0) print "n/a"; else if (NR % 2) print v[(NR + 1) / 2];
          else printf "%.5f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

floor_text=""
for scaling in "${scalings[@]}"; do
    for p in "${patterns[@]}"; do
        v=$(combined "z_${p}_$scaling")
        bench_row "pattern $p, $scaling scaling, zandrel + X server" "$v CPU s/s" \
            "$full CPU s/s ($full_what)" "$(bench_ratio "$v" "$full")" 0.5
        floor_text+=" $p $(bench_ratio "$v" "$floor")x;"
    done
    bench_note "against the floor (the bare loop sending only the changed column, $floor CPU \
s/s), $scaling:${floor_text%;}"
    floor_text=""
done

hack_values=()
hack_text=""
for hack in "${hacks[@]}"; do
    v=$(combined "hack_$hack")
    hack_values+=("$v")
    hack_text+=" $hack $(bench_value "hack_$hack" cpu_per_wall) + $(bench_value "hack_$hack" server_cpu_per_wall);"
done
hack_median=$(median "${hack_values[@]}")
for scaling in "${scalings[@]}"; do
    values=()
    for p in "${patterns[@]}"; do values+=("$(combined "z_${p}_$scaling")"); done
    m=$(median "${values[@]}")
    bench_row "median over the patterns, $scaling scaling, program + X server" "$m CPU s/s" \
        "$hack_median CPU s/s (median of the eight hacks)" "$(bench_ratio "$m" "$hack_median")" 1.0
done
for p in "${patterns[@]}"; do
    small=$(combined "g_${p}_small")
    large=$(combined "g_${p}_large")
    bench_row "growth, pattern $p, full screen 1920x1440 over 960x720" "$large CPU s/s" \
        "$small CPU s/s (at 960x720)" "$(bench_ratio "$large" "$small")" 2.0
done

bench_note "each figure is the CPU seconds per wall second of the program and of its own X \
server together, from ${from} s to ${to} s; a bound of 'the cheapest bare loop' is the floor \
of showing a changing 320x200 picture in a window of that size"
zandrel_text=""
for scaling in "${scalings[@]}"; do
    for p in "${patterns[@]}"; do
        zandrel_text+=" $p $(bench_value "z_${p}_$scaling" cpu_per_wall) + $(bench_value "z_${p}_$scaling" server_cpu_per_wall);"
    done
    bench_note "zandrel, $scaling, program + server:${zandrel_text%;}"
    zandrel_text=""
done
bench_note "bare loops, program + server: software renderer $(bench_value bare_renderer \
cpu_per_wall) + $(bench_value bare_renderer server_cpu_per_wall); window surface \
$(bench_value bare_surface cpu_per_wall) + $(bench_value bare_surface server_cpu_per_wall); \
only the changed column $(bench_value bare_changed cpu_per_wall) + $(bench_value bare_changed \
server_cpu_per_wall)"
bench_note "hacks, program + server:${hack_text%;}"

bench_table "Window and X server CPU, side by side with the bare loops and the hacks" "$results"

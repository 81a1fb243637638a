#!/usr/bin/env bash
# What a window costs the machine: the CPU of the program and of the X server behind it,
# counted together over the same seconds, each program on an X server of its own, all of them
# side by side in one batch, the batch repeated (min and median over the repetitions):
#   - zandrel at its default pace and size (960x720), every pattern, with either scaling, and
#     every pattern again recording a GIF (--record);
#   - the bare SDL loops: the whole frame through the software renderer or the window surface
#     at 70 Hz; the floor loop, which changes a column a frame and sends only that column (the
#     least a present that sends only what changed can cost: the wake-ups and round trip of a
#     70 Hz present); and the floor loop sending its column as 50 requests (what one costs);
#   - twelve desktop screen-saver hacks, named below, each at its defaults drawing with
#     -window-id into the root window of a 960x720 server: a window of the same size.
# Then, in a second batch, the growth: every pattern drawn into the root window (--root, saver
# mode) of a 1920x1440 server beside the same on a 960x720 one, the root's size checked, and
# the floor loop at both sizes beside them, whose own growth each pattern's is held to.
# Beside the growth batch, each round's recordings are coded again by giflib alone
# (zandrel_gif_coder_floor), the least any recorder on giflib must spend on the same frames,
# against which the recording's own cost (the program with --record minus without) is held.
# Every program is measured the same way: from outside, with nothing preloaded, its frames
# counted by itself (--stats).
# With --before, an older zandrel runs in both batches too, every pattern sharp, recording and
# in the root window at both sizes, each on a server of its own; its figures go into a table of
# their own beside today's, and every other figure is today's alone, as without it.
#
#   bench/window_cpu_bench.sh ZANDREL BENCH_DIR [--before ZANDREL_OLD] [--results FILE]
set -euo pipefail

zandrel=$1
bench_dir=$2
shift 2
source "$(dirname "$0")/lib.sh"
bench_options "$@"

bare="$bench_dir/zandrel_bare_sdl"
hack_dir=/usr/libexec/xscreensaver
# A fixed list, each at its defaults: the verdict against their median must not hang on which
# of them are in it (see below).
hacks=(attraction deco greynetic kaleidescope moire munch qix rorschach squiral substrate xflame
    xspirograph)
patterns=(H V B S F C E A)
scalings=(sharp nearest)
reps=${ZANDREL_BENCH_ROUNDS:-3}  # fewer only to try the script out
# Whole runs: 22 s, more than two runs of the longest pattern (E, 9.1 s), from after every
# window has had its key.
from=8
to=30
split=50

# bench_subject NAME SIZE [LAUNCH_OPTIONS...] -- PROGRAM ARGS...: starts NAME on a server of
# its own.
bench_subject() {
    local name=$1 size=$2 display
    shift 2
    bench_start_x display "$size"
    printf '%s\n' "$display" >"$bench_work/$name.display"
    bench_launch "$name" "$display" --cpu-from "$from" --cpu-to "$to" --limit "$((to + 1))" \
        --server-pid "${bench_x_pids[-1]}" "$@"
}
display_of() { cat "$bench_work/$1.display"; }

# What the older build can be asked for: a subject whose options it lacks is not started, and
# its figure stays n/a.
old_window=""
old_record=""
old_growth=""
old_missing=()
if [ -n "$before" ]; then
    for option in --pattern --scaling --record --root --cycle; do
        bench_takes "$before" "$option" || old_missing+=("$option")
    done
    lacks() { [[ " ${old_missing[*]} " == *" $1 "* ]]; }
    lacks --pattern || lacks --scaling || old_window=yes
    [ -n "$old_window" ] && ! lacks --record && old_record=yes
    lacks --pattern || lacks --root || lacks --cycle || old_growth=yes
fi

# zandrel's windows start with --pattern: one key leaves the title for it.
leave_titles() {
    local name
    for name in "$@"; do
        bench_key "$(display_of "$name")" "$(bench_window "$name" "$(display_of "$name")")" space
    done
}

stop_servers() {
    local p
    for p in "${bench_x_pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${bench_x_pids[@]}"; do wait "$p" 2>/dev/null || true; done
    bench_x_pids=()
}

for rep in $(seq "$reps"); do
    echo "window CPU, round $rep of $reps: zandrel in every pattern (and recording), the bare" \
        "loops and the hacks, side by side, $((to - from)) s" >&2
    names=()
    for scaling in "${scalings[@]}"; do
        for p in "${patterns[@]}"; do
            bench_subject "z_${p}_${scaling}_$rep" 1280x1024 -- \
                "$zandrel" --scaling "$scaling" --pattern "$p" --stats
            names+=("z_${p}_${scaling}_$rep")
        done
    done
    for p in "${patterns[@]}"; do
        bench_subject "rec_${p}_$rep" 1280x1024 -- \
            "$zandrel" --scaling sharp --pattern "$p" --stats --record "$bench_work/rec_${p}_$rep.gif"
        names+=("rec_${p}_$rep")
    done
    # The older build's windows start after today's and have their keys last, so that today's
    # leave their titles about as soon as without them.
    if [ -n "$old_window" ]; then
        for p in "${patterns[@]}"; do
            bench_subject "old_${p}_$rep" 1280x1024 -- "$before" --scaling sharp --pattern "$p"
        done
    fi
    if [ -n "$old_record" ]; then
        for p in "${patterns[@]}"; do
            bench_subject "oldrec_${p}_$rep" 1280x1024 -- \
                "$before" --scaling sharp --pattern "$p" --record "$bench_work/oldrec_${p}_$rep.gif"
        done
    fi
    bench_subject "bare_renderer_$rep" 1280x1024 -- "$bare" --stats --seconds "$((to + 1))"
    bench_subject "bare_surface_$rep" 1280x1024 -- "$bare" --surface --stats --seconds "$((to + 1))"
    bench_subject "bare_changed_$rep" 1280x1024 -- "$bare" --changed --stats --seconds "$((to + 1))"
    bench_subject "bare_split_$rep" 1280x1024 -- "$bare" --changed --split "$split" --stats \
        --seconds "$((to + 1))"
    for hack in "${hacks[@]}"; do
        bench_start_x hack_display 960x720
        root=$(DISPLAY=$hack_display xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
        bench_launch "hack_${hack}_$rep" "$hack_display" --cpu-from "$from" --cpu-to "$to" \
            --limit "$((to + 1))" --server-pid "${bench_x_pids[-1]}" -- \
            "$hack_dir/$hack" -window-id "$root"
    done
    old_names=()
    for p in "${patterns[@]}"; do
        if [ -n "$old_window" ]; then old_names+=("old_${p}_$rep"); fi
        if [ -n "$old_record" ]; then old_names+=("oldrec_${p}_$rep"); fi
    done
    leave_titles "${names[@]}" "${old_names[@]}"
    for name in "${names[@]}" "${old_names[@]}" "bare_renderer_$rep" "bare_surface_$rep" \
        "bare_changed_$rep" "bare_split_$rep"; do
        bench_wait "$name"
    done
    for hack in "${hacks[@]}"; do bench_wait "hack_${hack}_$rep"; done
    stop_servers

    echo "window CPU, round $rep of $reps: growth, every pattern in the root window at 960x720" \
        "and 1920x1440" >&2
    growers=(g)
    if [ -n "$old_growth" ]; then growers+=(oldg); fi
    for g in "${growers[@]}"; do
        program=$zandrel
        [ "$g" = oldg ] && program=$before
        for p in "${patterns[@]}"; do
            for size in small large; do
                case $size in small) geometry=960x720 ;; large) geometry=1920x1440 ;; esac
                bench_subject "${g}_${p}_${size}_$rep" "$geometry" -- "$program" --root \
                    --pattern "$p" --cycle 0
                DISPLAY=$(display_of "${g}_${p}_${size}_$rep") xwininfo -root |
                    sed -n 's/.*-geometry \([0-9]*x[0-9]*\).*/\1/p' \
                        >"$bench_work/${g}_${p}_${size}_$rep.size"
            done
        done
    done
    # The recordings' floor: this round's recordings coded again by giflib alone, side by side
    # with the growth batch once it runs steadily, over the same seconds of each recording's
    # play time as its CPU was counted (a recording starts with the program's first picture).
    (
        sleep "$from"
        for p in "${patterns[@]}"; do
            "$bench_dir/zandrel_gif_coder_floor" "$bench_work/rec_${p}_$rep.gif" --from "$from" \
                --to "$to" >"$bench_work/coder_${p}_$rep.out" \
                2>"$bench_work/coder_${p}_$rep.err" || true
        done
    ) &
    coders=$!
    # The floor loop at both sizes, a window as large as the screen.
    for size in small large; do
        case $size in small) geometry=960x720 ;; large) geometry=1920x1440 ;; esac
        bench_subject "gfloor_${size}_$rep" "$geometry" -- "$bare" --changed --size "$geometry" \
            --stats --seconds "$((to + 1))"
    done
    for g in "${growers[@]}"; do
        for p in "${patterns[@]}"; do
            for size in small large; do bench_wait "${g}_${p}_${size}_$rep"; done
        done
    done
    for size in small large; do bench_wait "gfloor_${size}_$rep"; done
    wait "$coders" || true
    stop_servers
done

# The figures. Each ratio is taken within a round, between subjects that ran side by side;
# the verdict goes by the median over the rounds, and the least is shown beside it.
combined() { bench_value "$1" combined_cpu_per_wall; }
# over_rounds VALUE_FN SUBJECT: min and median over the rounds of the value of SUBJECT_<round>.
over_rounds() {
    local fn=$1 subject=$2 rep values=()
    for rep in $(seq "$reps"); do values+=("$($fn "${subject}_$rep")"); done
    bench_stats "${values[@]}"
}
# ratio_rounds A B [A_FN B_FN]: min and median over the rounds of A_<round> / B_<round>.
ratio_rounds() {
    local a=$1 b=$2 fa=${3:-combined} fb=${4:-combined} rep values=()
    for rep in $(seq "$reps"); do
        values+=("$(bench_ratio "$($fa "${a}_$rep")" "$($fb "${b}_$rep")")")
    done
    bench_stats "${values[@]}"
}
# The cheaper whole-frame bare loop of a round.
whole() {
    local r s
    r=$(combined "bare_renderer_${1##*_}")
    s=$(combined "bare_surface_${1##*_}")
    if bench_is_number "$r" && bench_is_number "$s" && [ "$(bench_calc "$r < $s")" = 1 ]; then
        echo "$r"
    elif bench_is_number "$s"; then echo "$s"; else echo "$r"; fi
}
read -r floor_min floor_med < <(over_rounds combined bare_changed)
read -r whole_min whole_med < <(over_rounds whole x)
for scaling in "${scalings[@]}"; do
    for p in "${patterns[@]}"; do
        read -r v_min v_med < <(over_rounds combined "z_${p}_$scaling")
        read -r r_min r_med < <(ratio_rounds "z_${p}_$scaling" bare_changed)
        # E's changed pixels alone, scaled, are many times the floor's one column.
        goal=1.3
        [ "$p" = E ] && goal=1.6
        bench_row "pattern $p, $scaling scaling, zandrel + X server, against the floor loop" \
            "$v_med CPU s/s (min $v_min)" "$floor_med CPU s/s (min $floor_min; one column a frame)" \
            "$r_med" "$goal"
        bench_note "pattern $p, $scaling, over the floor loop: min ${r_min}x, median ${r_med}x"
    done
done
for scaling in "${scalings[@]}"; do
    for p in "${patterns[@]}"; do
        read -r v_min v_med < <(over_rounds combined "z_${p}_$scaling")
        values=()
        for rep in $(seq "$reps"); do
            values+=("$(bench_ratio "$(combined "z_${p}_${scaling}_$rep")" "$(whole "x_$rep")")")
        done
        read -r r_min r_med < <(bench_stats "${values[@]}")
        bench_row "pattern $p, $scaling scaling, zandrel + X server, against whole frames" \
            "$v_med CPU s/s (min $v_min)" "$whole_med CPU s/s (min $whole_min; the cheaper \
whole-frame bare loop)" "$r_med" 0.5
    done
done

# The median over the patterns against the median of the hacks, round by round.
hack_median_of() {
    local hack values=()
    for hack in "${hacks[@]}"; do values+=("$(combined "hack_${hack}_$1")"); done
    bench_stats "${values[@]}" | cut -d' ' -f2
}
# zandrel_median ROUND [SCALING]: the median over the patterns within the round.
zandrel_median() {
    local p values=()
    for p in "${patterns[@]}"; do values+=("$(combined "z_${p}_${2:-sharp}_$1")"); done
    bench_stats "${values[@]}" | cut -d' ' -f2
}
# Each hack: the median over the patterns (sharp) against it, within each round.
for hack in "${hacks[@]}"; do
    ratios=()
    for rep in $(seq "$reps"); do
        ratios+=("$(bench_ratio "$(zandrel_median "$rep")" "$(combined "hack_${hack}_$rep")")")
    done
    read -r r_min r_med < <(bench_stats "${ratios[@]}")
    read -r h_min h_med < <(over_rounds combined "hack_$hack")
    bench_note "hack $hack, at its defaults: $h_med CPU s/s (min $h_min), program + X server; \
zandrel's median pattern (sharp) against it: ${r_med}x (min ${r_min}x)"
done
# choice_range ROUND [SCALING]: the least and the most of the median over the patterns against
# the median of the hacks, over every list that leaves two of the hacks out.
choice_range() {
    local hack values=()
    for hack in "${hacks[@]}"; do values+=("$(combined "hack_${hack}_$1")"); done
    printf '%s\n' "${values[@]}" | awk -v z="$(zandrel_median "$1" "${2:-sharp}")" '
        /^[0-9.]+$/ { v[n++] = $1 }
        END {
            lo = 1e18; hi = 0
            for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) {
                m = 0
                for (k = 0; k < n; k++) if (k != i && k != j) w[m++] = v[k]
                for (a = 1; a < m; a++) { t = w[a]; for (b = a - 1; b >= 0 && w[b] > t; b--) w[b + 1] = w[b]; w[b + 1] = t }
                med = m % 2 ? w[(m - 1) / 2] : (w[m / 2 - 1] + w[m / 2]) / 2
                if (med > 0) { r = z / med; if (r < lo) lo = r; if (r > hi) hi = r }
            }
            if (hi == 0) print "n/a n/a"; else printf "%.3f %.3f\n", lo, hi
        }'
}
for scaling in "${scalings[@]}"; do
    ratios=()
    medians=()
    hack_medians=()
    lows=()
    highs=()
    for rep in $(seq "$reps"); do
        m=$(zandrel_median "$rep" "$scaling")
        h=$(hack_median_of "$rep")
        medians+=("$m")
        hack_medians+=("$h")
        ratios+=("$(bench_ratio "$m" "$h")")
        read -r lo hi < <(choice_range "$rep" "$scaling")
        lows+=("$lo")
        highs+=("$hi")
    done
    read -r r_min r_med < <(bench_stats "${ratios[@]}")
    lo=$(bench_stats "${lows[@]}" | cut -d' ' -f2)
    hi=$(bench_stats "${highs[@]}" | cut -d' ' -f2)
    # A verdict that another choice of ten of the twelve would turn is no verdict: the claim is
    # dropped, and the row says why.
    value=$r_med
    if ! bench_is_number "$lo" || ! bench_is_number "$hi" ||
        [ "$(bench_calc "($lo <= 1.0) != ($hi <= 1.0)")" = 1 ]; then
        value="n/a (depends on the choice: ${lo}x to ${hi}x)"
    fi
    bench_row "median over the patterns, $scaling scaling, against the median of the \
${#hacks[@]} hacks" "$(bench_stats "${medians[@]}" | cut -d' ' -f2) CPU s/s" \
        "$(bench_stats "${hack_medians[@]}" | cut -d' ' -f2) CPU s/s (median of \
${hacks[*]})" "$value" 1.0
    bench_note "median over the patterns, $scaling, against the hacks' median with any two of \
them left out: ${lo}x to ${hi}x (medians over the rounds)"
done

size_of() { cat "$bench_work/$1.size" 2>/dev/null || echo none; }
# roots_ok GROWER: whether every root window of that grower's subjects measured as asked.
roots_ok() {
    local p rep
    for p in "${patterns[@]}"; do
        for rep in $(seq "$reps"); do
            [ "$(size_of "$1_${p}_small_$rep")" = 960x720 ] || return 1
            [ "$(size_of "$1_${p}_large_$rep")" = 1920x1440 ] || return 1
        done
    done
}
sizes_ok=yes
roots_ok g || sizes_ok=no
old_sizes_ok=no
[ -n "$old_growth" ] && roots_ok oldg && old_sizes_ok=yes
# growth NAME ROUND: the figure at 1920x1440 over that at 960x720 within the round.
growth() { bench_ratio "$(combined "${1}_large_$2")" "$(combined "${1}_small_$2")"; }
floor_growths=()
for rep in $(seq "$reps"); do floor_growths+=("$(growth gfloor "$rep")"); done
read -r fg_min fg_med < <(bench_stats "${floor_growths[@]}")
for p in "${patterns[@]}"; do
    growths=()
    over_floor=()
    for rep in $(seq "$reps"); do
        growths+=("$(growth "g_$p" "$rep")")
        over_floor+=("$(bench_ratio "$(growth "g_$p" "$rep")" "$(growth gfloor "$rep")")")
    done
    read -r g_min g_med < <(bench_stats "${growths[@]}")
    read -r r_min r_med < <(bench_stats "${over_floor[@]}")
    [ "$sizes_ok" = yes ] || r_med=n/a
    bench_row "growth, pattern $p, 1920x1440 over 960x720 (--root), against the floor loop's growth" \
        "grows ${g_med}x (min ${g_min}x; $(over_rounds combined "g_${p}_small" | cut -d' ' -f2) to \
$(over_rounds combined "g_${p}_large" | cut -d' ' -f2) CPU s/s)" \
        "the floor loop grows ${fg_med}x (min ${fg_min}x; $(over_rounds combined gfloor_small |
            cut -d' ' -f2) to $(over_rounds combined gfloor_large | cut -d' ' -f2) CPU s/s)" \
        "$r_med" 1.15
    bench_note "growth of pattern $p over the floor loop's: min ${r_min}x, median ${r_med}x \
(its own growth: min ${g_min}x, median ${g_med}x)"
done
bench_note "the root windows measured $(size_of g_H_small_1) and $(size_of g_H_large_1) \
(xwininfo -root on every server: $( [ "$sizes_ok" = yes ] && echo all as asked || echo NOT all as asked))"

# p99 NAME: the 99th percentile of the frame intervals, from the program's own --stats.
p99() {
    local v
    v=$(sed -n 's/.*99th percentile \([0-9.]*\) ms.*/\1/p' "$bench_work/$1.err" 2>/dev/null |
        head -n 1)
    echo "${v:-n/a}"
}
coder() { bench_value "coder_$1" cpu_per_wall; }
threads() { bench_value "$1" other_threads_cpu_per_wall; }
# own_cost PATTERN ROUND: what recording adds, CPU s/s of the program (its server has nothing
# more to do for it).
own_cost() {
    local a b
    a=$(bench_value "rec_${1}_$2" cpu_per_wall)
    b=$(bench_value "z_${1}_sharp_$2" cpu_per_wall)
    if bench_is_number "$a" && bench_is_number "$b"; then
        bench_calc "sprintf(\"%.5f\", $a - $b)"
    else
        echo n/a
    fi
}
for p in "${patterns[@]}"; do
    costs=()
    floors=()
    ratios=()
    plain=()
    for rep in $(seq "$reps"); do
        costs+=("$(own_cost "$p" "$rep")")
        floors+=("$(coder "${p}_$rep")")
        ratios+=("$(bench_ratio "$(own_cost "$p" "$rep")" "$(coder "${p}_$rep")")")
        plain+=("$(bench_ratio "$(combined "rec_${p}_$rep")" "$(combined "z_${p}_sharp_$rep")")")
    done
    read -r c_min c_med < <(bench_stats "${costs[@]}")
    read -r f_min f_med < <(bench_stats "${floors[@]}")
    read -r r_min r_med < <(bench_stats "${ratios[@]}")
    read -r q_min q_med < <(bench_stats "${plain[@]}")
    bench_row "recording, pattern $p, its own cost (the program with --record minus without), \
against giflib coding its frames alone" "$c_med CPU s/s (min $c_min)" "$f_med CPU s/s (min $f_min; \
$(bench_value "coder_${p}_1" frames) frames, $(bench_calc "sprintf(\"%.0f\", \
$(bench_value "coder_${p}_1" pixels) / $(bench_value "coder_${p}_1" frames))") pixels a frame)" \
        "$r_med" 1.2
    read -r t_min t_med < <(over_rounds threads "rec_$p")
    bench_note "recording of $p: its own cost over giflib's: min ${r_min}x, median ${r_med}x; \
the coder's thread alone $t_med CPU s/s (min $t_min); program + X server with --record over \
without: min ${q_min}x, median ${q_med}x"
done
for p in "${patterns[@]}"; do
    read -r v_min v_med < <(over_rounds p99 "rec_$p")
    read -r w_min w_med < <(over_rounds p99 "z_${p}_sharp")
    read -r r_min r_med < <(ratio_rounds "rec_$p" "z_${p}_sharp" p99 p99)
    bench_row "recording, pattern $p, frame interval p99 with --record over without" \
        "p99 $v_med ms (min $v_min)" "p99 $w_med ms (min $w_min; not recording)" "$r_med" 1.1
done

# What one request costs: the floor loop's column as $split requests instead of one.
request_us=()
for rep in $(seq "$reps"); do
    a=$(combined "bare_split_$rep")
    b=$(combined "bare_changed_$rep")
    if bench_is_number "$a" && bench_is_number "$b"; then
        request_us+=("$(bench_calc "sprintf(\"%.3f\", ($a - $b) / ($((split - 1)) * 70) * 1e6)")")
    fi
done
bench_note "an X request (one rectangle of the floor loop's column sent as $split instead of \
one, program + server): $(bench_stats "${request_us[@]:-n/a}" |
    awk '{ print "min " $1 ", median " $2 }') us"
bench_note "each figure is the CPU seconds per wall second of the program and of its own X \
server together, from ${from} s to ${to} s, in $reps rounds"
for rep in $(seq "$reps"); do
    text=""
    for p in "${patterns[@]}"; do
        text+=" $p $(bench_value "z_${p}_sharp_$rep" cpu_per_wall) + $(bench_value "z_${p}_sharp_$rep" server_cpu_per_wall);"
    done
    bench_note "round $rep, zandrel sharp, program + server:${text%;}"
    bench_note "round $rep, bare loops, program + server: software renderer \
$(bench_value "bare_renderer_$rep" cpu_per_wall) + $(bench_value "bare_renderer_$rep" \
server_cpu_per_wall); window surface $(bench_value "bare_surface_$rep" cpu_per_wall) + \
$(bench_value "bare_surface_$rep" server_cpu_per_wall); the floor loop \
$(bench_value "bare_changed_$rep" cpu_per_wall) + $(bench_value "bare_changed_$rep" \
server_cpu_per_wall); the floor loop in $split requests $(combined "bare_split_$rep")"
    text=""
    for hack in "${hacks[@]}"; do text+=" $hack $(combined "hack_${hack}_$rep");"; done
    bench_note "round $rep, hacks, program + server:${text%;}"
done

bench_table "Window and X server CPU, side by side with the bare loops and the hacks" "$results"
[ -n "$before" ] || exit 0

# Before and after: the older build's figure of each pattern beside today's, each taken within
# a round as above, and after over before taken within the round too.
side_figure() {
    local kind=$1 side=$2 p=$3 rep=$4 window=z_${3}_sharp rec=rec_$3 grow=g_$3 roots=$sizes_ok
    if [ "$side" = before ]; then
        window=old_$p
        rec=oldrec_$p
        grow=oldg_$p
        roots=$old_sizes_ok
    fi
    case $kind in
        cpu) combined "${window}_$rep" ;;
        floor) bench_ratio "$(combined "${window}_$rep")" "$(combined "bare_changed_$rep")" ;;
        growth)
            if [ "$roots" = yes ]; then
                bench_ratio "$(combined "${grow}_large_$rep")" "$(combined "${grow}_small_$rep")"
            else
                echo n/a
            fi
            ;;
        record) bench_ratio "$(combined "${rec}_$rep")" "$(combined "${window}_$rep")" ;;
    esac
}
# side_cell MIN MEDIAN [UNIT]: the median, and the least of the rounds beside it.
side_cell() {
    if bench_is_number "$2"; then echo "$2${3:-} (min $1${3:-})"; else echo n/a; fi
}
for kind in cpu floor growth record; do
    for p in "${patterns[@]}"; do
        befores=()
        afters=()
        changes=()
        for rep in $(seq "$reps"); do
            b=$(side_figure "$kind" before "$p" "$rep")
            a=$(side_figure "$kind" after "$p" "$rep")
            befores+=("$b")
            afters+=("$a")
            changes+=("$(bench_ratio "$a" "$b")")
        done
        read -r b_min b_med < <(bench_stats "${befores[@]}")
        read -r a_min a_med < <(bench_stats "${afters[@]}")
        read -r c_min c_med < <(bench_stats "${changes[@]}")
        unit=x
        case $kind in
            cpu) figure="pattern $p, sharp scaling, zandrel + X server, CPU s/s" unit="" ;;
            floor) figure="pattern $p, sharp scaling, zandrel + X server, against the floor loop" ;;
            growth) figure="growth, pattern $p, the root window at 1920x1440 over 960x720 (--root)" ;;
            record) figure="recording, pattern $p, program + X server with --record over without" ;;
        esac
        bench_side_row "$figure" "$(side_cell "$b_min" "$b_med" "$unit")" \
            "$(side_cell "$a_min" "$a_med" "$unit")" "$c_med"
    done
done
for option in "${old_missing[@]}"; do
    bench_side_note "the older build has no $option option: the figures that need it are n/a"
done
if [ -n "$old_growth" ] && [ "$old_sizes_ok" = no ]; then
    bench_side_note "the older build's root windows were NOT all of the sizes asked: its growth \
is n/a"
fi
bench_side_note "before is ${before_label:-$before}, after is this build, both run in the same \
rounds on servers of their own; after / before is the median over the rounds of the ratio \
within each round; these figures have no target of their own"
bench_side_table "Before (${before_label:-$before}) and after, side by side: window and X server \
CPU" "$results"

#!/usr/bin/env bash
# The headless run's peak resident memory against a C++ program that only holds a 64,000-byte
# frame buffer: a scripted run through all eight patterns and the farewell. Then recordings:
# each pattern recorded for about 40 s of modelled time (title included), beside gifsicle -O3
# of the same frames, and one of them made twice, byte for byte the same. With --before, an older
# zandrel makes the same recordings beside today's, their sizes and CPU in a table of their own.
#
#   bench/headless_bench.sh ZANDREL BENCH_DIR [--before ZANDREL_OLD] [--results FILE]
set -euo pipefail

zandrel=$1
bench_dir=$2
shift 2
source "$(dirname "$0")/lib.sh"
bench_options "$@"

script="$bench_work/tour.script"
{
    echo "key space"
    echo "wait 10"
    for pattern in h v b s c e f a; do
        echo "key $pattern"
        echo "wait 1000"
    done
    echo "key q"
    echo "wait 10"
    echo "key space"
    echo "wait 10"
    echo "end"
} >"$script"

echo "headless: a scripted run through every pattern, beside a program with a frame buffer" >&2
bench_launch headless "" --limit 120 -- "$zandrel" --headless --script "$script"
bench_wait headless
bench_launch frame_only "" --limit 10 -- "$bench_dir/zandrel_frame_only"
bench_wait frame_only

status=$(bench_value headless exit)
[ "$status" = 0 ] || bench_note "the headless run ended with status $status: $(head -c 300 \
"$bench_work/headless.err")"
run_rss=$(bench_value headless maxrss_kb)
frame_rss=$(bench_value frame_only maxrss_kb)
bench_row "headless run, peak resident memory" "$run_rss KB" \
    "$frame_rss KB (a program with only a frame buffer)" "$(bench_ratio "$run_rss" "$frame_rss")" 2
bench_note "headless run took $(bench_value headless wall_s) s of wall time, $(bench_value \
headless cpu_s) s of CPU"

# Recordings: the key polls of about 40 s of each pattern's modelled time.
declare -A polls=([H]=9000 [V]=6000 [B]=9000 [S]=8 [C]=8000 [E]=2700 [F]=10 [A]=20)
echo "headless: recording every pattern, beside gifsicle -O3 of the same frames" >&2
for p in H V B S C E F A; do
    printf 'wait 1\nkey space\nwait 1\nkey %s\nwait %s\n' "${p,,}" "${polls[$p]}" \
        >"$bench_work/record_$p.script"
    (cd "$bench_work" && "$zandrel" --headless --script "record_$p.script" --record "rec_$p.gif" \
        >/dev/null 2>&1 && gifsicle -O3 "rec_$p.gif" -o "opt_$p.gif" 2>/dev/null) &
done
wait
(cd "$bench_work" && "$zandrel" --headless --script record_E.script --record again_E.gif \
    >/dev/null 2>&1) || true
# gif_seconds FILE: how long the recording plays, the sum of its frames' delays.
gif_seconds() {
    gifsicle --info "$1" 2>/dev/null | sed -n 's/.*delay \([0-9.]*\)s.*/\1/p' |
        awk '{ t += $1 } END { printf "%.1f", t }'
}
for p in H V B S C E F A; do
    size=$(stat -c %s "$bench_work/rec_$p.gif" 2>/dev/null || echo n/a)
    optimised=$(stat -c %s "$bench_work/opt_$p.gif" 2>/dev/null || echo n/a)
    seconds=$(gif_seconds "$bench_work/rec_$p.gif")
    bench_row "recording, pattern $p, size against gifsicle -O3 of the same frames" \
        "$(bench_calc "sprintf(\"%.0f\", $size / 1024)") KB in $seconds s" \
        "$(bench_calc "sprintf(\"%.0f\", $optimised / 1024)") KB (gifsicle -O3)" \
        "$(bench_ratio "$size" "$optimised")" 1.2
    bench_is_number "$size" && [ "$seconds" != 0.0 ] &&
        bench_note "recording of $p: $(bench_calc "sprintf(\"%.2f\", $size / $seconds * 60 / \
1048576)") MB a minute"
done
if cmp -s "$bench_work/rec_E.gif" "$bench_work/again_E.gif"; then
    bench_note "the recording of E made twice: byte for byte the same"
else
    bench_note "the recording of E made twice: NOT the same"
fi

bench_table "Headless run and recordings" "$results"
[ -n "$before" ] || exit 0

# Before and after: each pattern's recording made by both builds at the same time, a pair at a
# time so that they share the machine alike, in three rounds; the CPU is the whole run's.
missing=()
for option in --headless --script --record; do
    bench_takes "$before" "$option" || missing+=("$option")
done
side_reps=3
if [ ${#missing[@]} -eq 0 ]; then
    echo "headless: recording every pattern with the older build beside today's" >&2
    for rep in $(seq "$side_reps"); do
        for p in H V B S C E F A; do
            for side in after before; do
                program=$zandrel
                [ "$side" = before ] && program=$before
                bench_launch "${side}_${p}_$rep" "" --limit 120 -- "$program" --headless \
                    --script "$bench_work/record_$p.script" \
                    --record "$bench_work/${side}_${p}_$rep.gif"
            done
            bench_wait "after_${p}_$rep"
            bench_wait "before_${p}_$rep"
        done
    done
fi
# size_of FILE: the recording's size in KB and how long it plays, or n/a.
size_of() {
    local size
    if size=$(stat -c %s "$1" 2>/dev/null); then
        echo "$(bench_calc "sprintf(\"%.0f\", $size / 1024)") KB in $(gif_seconds "$1") s"
    else
        echo n/a
    fi
}
# The CPU seconds of one side over the rounds: the median, and the least.
cpu_of() {
    local values=() rep v lo med
    for rep in $(seq "$side_reps"); do
        v=$(bench_value "$1_$2_$rep" cpu_s)
        [ "$(bench_value "$1_$2_$rep" exit)" = 0 ] || v=n/a
        values+=("$v")
    done
    read -r lo med < <(bench_stats "${values[@]}")
    if bench_is_number "$med"; then echo "$med s (min $lo s)"; else echo n/a; fi
}
for p in H V B S C E F A; do
    b=$bench_work/before_${p}_1.gif
    a=$bench_work/after_${p}_1.gif
    bench_side_row "recording, pattern $p, headless, size" "$(size_of "$b")" "$(size_of "$a")" \
        "$(bench_ratio "$(stat -c %s "$a" 2>/dev/null)" "$(stat -c %s "$b" 2>/dev/null)")"
done
for p in H V B S C E F A; do
    changes=()
    for rep in $(seq "$side_reps"); do
        changes+=("$(bench_ratio "$(bench_value "after_${p}_$rep" cpu_s)" \
            "$(bench_value "before_${p}_$rep" cpu_s)")")
    done
    change=$(bench_stats "${changes[@]}" | cut -d' ' -f2)
    bench_side_row "recording, pattern $p, headless, CPU of the whole run" \
        "$(cpu_of before "$p")" "$(cpu_of after "$p")" "$change"
done
same=()
for p in H V B S C E F A; do
    if cmp -s "$bench_work/before_${p}_1.gif" "$bench_work/after_${p}_1.gif"; then same+=("$p"); fi
done
if [ ${#missing[@]} -eq 0 ]; then
    bench_side_note "recordings byte for byte the same in both builds: ${same[*]:-none}"
fi
for option in "${missing[@]}"; do
    bench_side_note "the older build has no $option option: its recordings are n/a"
done
bench_side_note "before is ${before_label:-$before}, after is this build; each pattern's \
recording (the same script as above) made by both at the same time, in $side_reps rounds; \
after / before is the median over the rounds of the ratio within each round"
bench_side_table "Before (${before_label:-$before}) and after, side by side: headless \
recordings" "$results"

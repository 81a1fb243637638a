#!/usr/bin/env bash
# The headless run's peak resident memory against a C++ program that only holds a 64,000-byte
# frame buffer: a scripted run through all eight patterns and the farewell. Then recordings:
# each pattern recorded for about 40 s of modelled time (title included), beside gifsicle -O3
# of the same frames, and one of them made twice, byte for byte the same.
#
#   bench/headless_bench.sh ZANDREL BENCH_DIR [--results FILE]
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
for p in H V B S C E F A; do
    size=$(stat -c %s "$bench_work/rec_$p.gif" 2>/dev/null || echo n/a)
    optimised=$(stat -c %s "$bench_work/opt_$p.gif" 2>/dev/null || echo n/a)
    seconds=$(gifsicle --info "$bench_work/rec_$p.gif" 2>/dev/null |
        sed -n 's/.*delay \([0-9.]*\)s.*/\1/p' | awk '{ t += $1 } END { printf "%.1f", t }')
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

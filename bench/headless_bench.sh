#!/usr/bin/env bash
# The headless run's peak resident memory against a C++ program that only holds a 64,000-byte
# frame buffer: a scripted run through all eight patterns and the farewell.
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

bench_table "Headless run" "$results"

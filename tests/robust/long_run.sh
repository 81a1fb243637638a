#!/usr/bin/env bash
# Long runs with the auto-cycle at 1 second, headless and in the window.
#
# Headless: after the title, blocks of one second of clock ticks and 600 polls, so a random
# pattern is picked every second and mostly runs; at the end Q and a key. In the window
# (Xvfb): the program with the argument 1, left alone; at the end Q and a key. Both must end
# with "Goodbye...", status 0 and nothing on standard error, and their resident memory must
# stay flat: after the first fifth of the run it may not grow by more than 1 MB (headless) or
# 2 MB (window). The window must keep changing its picture.
#
# Usage: long_run.sh ZANDREL_BINARY SOURCE_DIR [short|long]
#   short: about 5 s headless and 10 s in the window;
#   long: one hour headless and ten minutes in the window (ZANDREL_HEADLESS_SECONDS and
#   ZANDREL_WINDOW_SECONDS change them).
set -uo pipefail

bin=${1:?usage: long_run.sh ZANDREL_BINARY SOURCE_DIR [short|long]}
src=${2:?usage: long_run.sh ZANDREL_BINARY SOURCE_DIR [short|long]}
mode=${3:-short}
source "$src/tests/lib.sh"
# Under AddressSanitizer freed memory is held back to catch late uses, which looks like growth;
# here only growth matters, so it is reused at once. Other builds ignore the setting.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0:thread_local_quarantine_size_kb=0"

case $mode in
    short) headless_seconds=${ZANDREL_HEADLESS_SECONDS:-5} window_seconds=${ZANDREL_WINDOW_SECONDS:-10} ;;
    long) headless_seconds=${ZANDREL_HEADLESS_SECONDS:-3600} window_seconds=${ZANDREL_WINDOW_SECONDS:-600} ;;
    *) fail "unknown mode '$mode'" ;;
esac

cycle_script() {
    awk -v blocks="$1" 'BEGIN {
        print "time 12:00:00.00"; print "wait 1"; print "key space"; print "wait 2"
        for (b = 0; b < blocks; b++) { print "tick 18"; print "wait 600" }
        print "key q"; print "wait 1"; print "key space"; print "wait 1"
    }'
}

# Samples the resident memory of a process every given seconds until it ends; one kB figure
# a line.
sample_rss() {
    local pid=$1 every=$2 out=$3 kb
    while kill -0 "$pid" 2>/dev/null; do
        kb=$(rss_kb "$pid")
        [ -n "$kb" ] && echo "$kb" >>"$out"
        sleep "$every"
    done
}

# first, last, growth after the first fifth, and the number of samples. The last sample is
# left out of the growth: it may fall in the exit, where a sanitized build's leak check maps
# memory of its own.
rss_figures() {
    awk '{ v[NR] = $1 } END {
        if (NR == 0) { print "0 0 0 0"; exit }
        n = NR > 2 ? NR - 1 : NR
        from = int(n / 5) + 1; top = 0
        for (i = from; i <= n; i++) if (v[i] > top) top = v[i]
        print v[1], v[n], top - v[from], NR
    }' "$1"
}

check_end() {
    local what=$1 status=$2 out=$3 err=$4
    [ "$status" -eq 0 ] || fail "$what: status $status"
    [ "$(cat "$out")" = "Goodbye..." ] || fail "$what: standard output is '$(head -c 200 "$out")'"
    [ -s "$err" ] && fail "$what: reported $(head -c 300 "$err")"
    return 0
}

# Headless: how many blocks a second this machine runs, from a trial (the patterns' mix
# varies, so the long run takes a longer one).
trial_blocks=$((headless_seconds < 60 ? 200 : 2000))
cycle_script "$trial_blocks" >"$test_work/trial.script"
start=$(now_ms)
(cd "$test_work" && "$bin" --headless --script trial.script 1 >/dev/null 2>&1) ||
    fail "the trial run failed"
trial_ms=$(($(now_ms) - start + 1))
# A quarter more, so that a trial slowed by a busy machine still gives the full time.
blocks=$((headless_seconds * trial_blocks * 1250 / trial_ms))
[ "$blocks" -lt 20 ] && blocks=20
cycle_script "$blocks" >"$test_work/cycle.script"

start=$(now_ms)
(cd "$test_work" && exec "$bin" --headless --script cycle.script 1 >"$test_work/stdout.txt" \
    2>"$test_work/stderr.txt") &
app=$!
track_pid "$app"
interval=$(awk -v s="$headless_seconds" 'BEGIN { print (s < 60 ? 0.2 : 5) }')
sample_rss "$app" "$interval" "$test_work/headless.rss" &
wait "$app"
status=$?
took=$(($(now_ms) - start))
wait
check_end "headless" "$status" "$test_work/stdout.txt" "$test_work/stderr.txt"
read -r first last growth samples <<<"$(rss_figures "$test_work/headless.rss")"
note "headless: $blocks one-second periods ($((blocks * 600)) polls) in $((took / 1000)) s; resident memory $first kB at the start, $last kB at the end, $growth kB growth after the first fifth ($samples samples)"
[ "$growth" -le 1024 ] || fail "headless: resident memory grew by $growth kB"

if ! window_module_built; then
    note "built without the window module: the window half is skipped"
    exit 0
fi
# The window.
need_tools Xvfb xdotool xwd
x_leak_suppressions
start_xvfb
"$bin" 1 >"$test_work/window_stdout.txt" 2>"$test_work/window_stderr.txt" &
app=$!
track_pid "$app"
wid=$(window_id)
[ -n "$wid" ] || fail "no window called Zandrel appeared"
xdotool windowfocus --sync "$wid" || fail "cannot focus the window"
sleep 0.3
xdotool key space
interval=$(awk -v s="$window_seconds" 'BEGIN { print (s < 60 ? 0.5 : 5) }')
sample_rss "$app" "$interval" "$test_work/window.rss" &
sampler=$!
track_pid "$sampler"

# A capture every few seconds; consecutive ones must mostly differ.
every=$(awk -v s="$window_seconds" 'BEGIN { print (s < 60 ? 1 : 10) }')
start=$(now_ms)
captures=0
changes=0
while [ $(($(now_ms) - start)) -lt $((window_seconds * 1000)) ]; do
    sleep "$every"
    kill -0 "$app" 2>/dev/null || fail "the window ended by itself after $((($(now_ms) - start) / 1000)) s"
    xwd -id "$wid" -silent >"$test_work/now.xwd" 2>/dev/null || fail "cannot capture the window"
    if [ "$captures" -gt 0 ] && ! cmp -s "$test_work/now.xwd" "$test_work/before.xwd"; then
        changes=$((changes + 1))
    fi
    mv "$test_work/now.xwd" "$test_work/before.xwd"
    captures=$((captures + 1))
done
[ "$changes" -ge $(((captures - 1) * 3 / 4)) ] ||
    fail "the picture changed only $changes times in $captures captures"
stop_pid "$sampler"
xdotool key q
sleep 0.5
xdotool key space
gone_within "$app" 50 || fail "the window did not end after Q and a key"
wait "$app"
status=$?
check_end "window" "$status" "$test_work/window_stdout.txt" "$test_work/window_stderr.txt"
read -r first last growth samples <<<"$(rss_figures "$test_work/window.rss")"
note "window: $window_seconds s, the picture changed between $changes of $((captures - 1)) pairs of captures; resident memory $first kB at the start, $last kB at the end, $growth kB growth after the first fifth ($samples samples)"
[ "$growth" -le 2048 ] || fail "window: resident memory grew by $growth kB"
note "long run passed"

#!/usr/bin/env bash
# A key flood while each pattern runs, headless and in the window.
#
# Headless, one run a pattern: the pattern's key, then far more keys of it than the program
# can take (100 at every poll), with the auto-cycle on (a second of clock ticks every 18
# polls), and now and then a pause of 60 polls in which the buffer drains and the pattern
# draws on. Then:
#   - every flooding line is reported as "the keyboard buffer holds 15 keys; N keys dropped",
#     and no more keys were taken than 15 plus one a poll;
#   - the pattern drew meanwhile: the picture is no longer the cleared screen it started on
#     (the script's polls themselves show that the program went on: each is a step of a
#     polling pattern, or a whole run of S, F or A);
#   - 15 polls after the flood the buffer is empty, so a Q is taken at once: the next poll
#     shows the farewell;
#   - a key then ends the program: "Goodbye...", status 0, nothing else reported.
# In the window (Xvfb, xdotool): the pattern's key and a flood of it, pattern after pattern;
# once the buffer has drained the window must still be drawing, stop at once for an unlisted
# key, show the farewell after a Q, and end with status 0 after one more key.
#
# Usage: key_flood.sh ZANDREL_BINARY SOURCE_DIR [short|long]
#   short: 100,000 keys a pattern headless, 4,000 in the window (seconds);
#   long: 1,000,000 keys a pattern headless, 100,000 in the window (minutes).
set -uo pipefail

bin=${1:?usage: key_flood.sh ZANDREL_BINARY SOURCE_DIR [short|long]}
src=${2:?usage: key_flood.sh ZANDREL_BINARY SOURCE_DIR [short|long]}
mode=${3:-short}
source "$src/tests/lib.sh"

case $mode in
    short) bursts=1000 window_keys=4000 ;;
    long) bursts=10000 window_keys=100000 ;;
    *) fail "unknown mode '$mode'" ;;
esac
per_burst=100
patterns=(h v b c e s f a)

# The farewell as a plain run shows it.
cat >"$test_work/farewell.script" <<'EOF'
wait 1
key space
wait 2
key q
wait 1
snap farewell.raw
EOF
(cd "$test_work" && "$bin" --headless --script farewell.script >/dev/null 2>"$test_work/reference.txt") ||
    fail "the reference run failed"

# A flood script for one pattern: bursts of keys, a poll apart, a drain every 50th.
flood_script() {
    awk -v letter="$1" -v bursts="$bursts" -v per="$per_burst" 'BEGIN {
        print "time 12:00:00.00"; print "wait 1"; print "key space"; print "wait 2"
        print "snap before.raw"; print "key " letter; print "wait 1"
        line = "key"; for (i = 0; i < per; i++) line = line " " letter
        for (b = 1; b <= bursts; b++) {
            print line; print "tick 1"  # 18 of them make a second of the auto-cycle
            print (b % 50 == 0 ? "wait 60" : "wait 1")
        }
        print "snap flood.raw"
        print "wait 15"; print "key q"; print "wait 1"; print "snap end.raw"
        print "key space"; print "wait 1"
    }'
}

total_keys=$((bursts * per_burst))
start=$(now_ms)
for p in "${patterns[@]}"; do
    flood_script "$p" >"$test_work/flood.script"
    # Polls during the flood: one a burst, 60 at every 50th.
    polls=$((bursts + bursts / 50 * 59))
    (cd "$test_work" && "$bin" --headless --script flood.script 1 >"$test_work/stdout.txt" \
        2>"$test_work/stderr.txt")
    status=$?
    [ "$status" -eq 0 ] || fail "pattern $p: the flooded run ended with status $status"
    [ "$(cat "$test_work/stdout.txt")" = "Goodbye..." ] ||
        fail "pattern $p: standard output is not Goodbye..."
    # Every line on standard error is a report of dropped keys.
    dropped=$(awk -v p="$p" '
        /^line [0-9]+: the keyboard buffer holds 15 keys; [0-9]+ keys? dropped$/ { sum += $(NF - 2); n++; next }
        { print "pattern " p ": unexpected report: " $0 > "/dev/stderr"; bad = 1 }
        END { if (bad) exit 1; print sum + 0, n + 0 }' "$test_work/stderr.txt") ||
        fail "pattern $p: something other than dropped keys was reported"
    read -r dropped_keys reports <<<"$dropped"
    taken=$((total_keys - dropped_keys))
    [ "$reports" -ge $((bursts - bursts / 50 - 1)) ] ||
        fail "pattern $p: only $reports of $bursts bursts found the buffer full"
    [ "$taken" -le $((polls + 15)) ] ||
        fail "pattern $p: $taken keys were taken in $polls polls"
    cmp -s "$test_work/before.raw" "$test_work/flood.raw" &&
        fail "pattern $p: nothing was drawn during the flood"
    cmp -s "$test_work/end.raw" "$test_work/farewell.raw" ||
        fail "pattern $p: the Q after the flood was not taken at once"
    note "headless $p: $total_keys keys pressed, $taken into the buffer in $polls polls, $dropped_keys dropped"
done
note "headless: $((total_keys * ${#patterns[@]})) keys in $(($(now_ms) - start)) ms"

if ! window_module_built; then
    note "built without the window module: the window half is skipped"
    exit 0
fi
# The window. The keys of a pattern that does not poll wait for whole runs of it (seconds
# each at the normal pace), so those three are flooded at the fastest pace only.
need_tools Xvfb xdotool xwd convert python3
x_leak_suppressions
start_xvfb

# One window run: leave the title, flood every pattern given with its own key, let the
# buffer drain, then: still drawing; an x stops the picture at once; Q shows the farewell;
# one more key ends the program with status 0, "Goodbye..." and nothing on standard error.
window_flood() {
    local speed=$1 drain=$2
    shift 2
    local order=("$@")
    "$bin" --speed "$speed" --allow-flashing >"$test_work/window_stdout.txt" 2>"$test_work/window_stderr.txt" &
    local app=$!
    track_pid "$app"
    local wid
    wid=$(window_id)
    [ -n "$wid" ] || fail "no window called Zandrel appeared"
    xdotool windowfocus --sync "$wid" || fail "cannot focus the window"
    sleep 0.3
    xdotool key space
    sleep 0.5

    local per_pattern=$((window_keys / 2 / ${#order[@]})) chunk=500 p sent n
    local start rss_start rss_end
    start=$(now_ms)
    rss_start=$(rss_kb "$app")
    for p in "${order[@]}"; do
        xdotool key "$p"
        sent=0
        while [ "$sent" -lt "$per_pattern" ]; do
            n=$((per_pattern - sent < chunk ? per_pattern - sent : chunk))
            # shellcheck disable=SC2046
            xdotool key --delay 0 $(printf "$p %.0s" $(seq "$n")) || fail "xdotool failed"
            sent=$((sent + n))
            kill -0 "$app" 2>/dev/null || fail "the program ended during the flood of $p"
        done
    done
    local flood_ms=$(($(now_ms) - start))
    rss_end=$(rss_kb "$app")
    local keys=$((per_pattern * ${#order[@]}))
    note "window at speed $speed: $keys keys of ${order[*]} in $flood_ms ms ($((keys * 1000 / (flood_ms + 1))) a second); resident memory $rss_start kB before, $rss_end kB after"

    sleep "$drain"
    capture_window "$wid" "$test_work/one.ppm" || fail "cannot capture the window"
    sleep 0.3
    capture_window "$wid" "$test_work/two.ppm" || fail "cannot capture the window"
    cmp -s "$test_work/one.ppm" "$test_work/two.ppm" && fail "the window stopped drawing after the flood"

    # Captures as fast as xwd allows after an x, which stops the pattern: the picture must
    # stand still soon after, known to within one capture (about 20 ms).
    start=$(now_ms)
    xdotool key x
    local i=0 t stood=
    while [ $(($(now_ms) - start)) -lt 2000 ]; do
        xwd -id "$wid" -silent >"$test_work/now.xwd" 2>/dev/null || fail "cannot capture the window"
        t=$(($(now_ms) - start))
        # The first capture that shows the final picture: the time of the last change.
        if [ -z "$stood" ] || ! cmp -s "$test_work/now.xwd" "$test_work/last.xwd"; then
            stood=$t
        fi
        mv "$test_work/now.xwd" "$test_work/last.xwd"
        i=$((i + 1))
    done
    [ "$stood" -le 1700 ] || fail "the picture did not stand still within 2 s of x"
    note "window at speed $speed: the picture stood still within $stood ms of the x ($i captures in 2 s)"
    # A generous bound: a loaded machine (the whole test suite at once) delays captures too.
    [ "$stood" -le 1000 ] || fail "the x took $stood ms to stop the picture"

    xdotool key q
    local shown=
    for i in $(seq 40); do
        if capture_window "$wid" "$test_work/farewell.ppm" &&
            "$(dirname "$bin")/zandrel-window-compare" "$test_work/farewell.ppm" \
                "$test_work/farewell.raw" 1 >"$test_work/compare.txt" 2>&1; then
            shown=1
            break
        fi
        sleep 0.05
    done
    [ -n "$shown" ] || fail "the farewell did not show after Q: $(cat "$test_work/compare.txt")"
    xdotool key space
    gone_within "$app" 50 || fail "the program did not end after the farewell key"
    wait "$app"
    local status=$?
    [ "$status" -eq 0 ] || fail "the window ended with status $status"
    [ "$(cat "$test_work/window_stdout.txt")" = "Goodbye..." ] ||
        fail "the window did not say Goodbye..."
    [ -s "$test_work/window_stderr.txt" ] &&
        fail "the window reported: $(head -3 "$test_work/window_stderr.txt")"
    return 0
}

# At the normal pace, the polling patterns; at the fastest, all eight, the slow ones first.
window_flood 1 0.5 b c e v h
window_flood 100 3 s f a b c e v h
note "key flood passed"

#!/usr/bin/env bash
# The real XScreenSaver daemon, as nobody, with a HOME of its own whose .xscreensaver lists
# the built binary with --root:
#   1. xscreensaver-command -activate: zandrel starts in the daemon's window, and the screen
#      shows the pattern filling the screen at 4:3 on black;
#   2. -deactivate: zandrel has ended within 1 second of the daemon's SIGTERM (the daemon
#      reaps it later);
#   3. twenty rounds of both, and afterwards no zandrel process is left behind;
#   4. in the first rounds, -select starts the saver over, and the daemon's helper logs the
#      zandrel it ended as "exited normally with SIGTERM", as it logs a stock hack, never
#      "exited abnormally" (on -deactivate the helper itself ends before it could log).
# Usage: xscreensaver.sh ZANDREL_BINARY SOURCE_DIR TEST_WINDOW BUILD_DIR
set -uo pipefail
source "$(dirname "$0")/lib.sh"
need_tools Xvfb xwd convert python3 setpriv xscreensaver xscreensaver-command

rounds=20
selects=3  # rounds that start the saver over first
start_xvfb
copy_binary_for_nobody
home="$test_work/daemon-home"  # not the script's own, which lib.sh made
mkdir "$home"
cat >"$home/.xscreensaver" <<END
mode:		one
selected:	0
timeout:	1:00:00
cycle:		0
lock:		False
fade:		False
unfade:		False
splash:		False
dpmsEnabled:	False
grabDesktopImages:	False
programs:	$bin --root --pattern C --cycle 0 \\n
END
chown -R 65534:65534 "$home"

# On the way out, the daemon itself ends what it started; only then the ids we know of go.
end_daemon() {
    xscreensaver-command -exit >/dev/null 2>&1 && sleep 0.5
}
on_exit end_daemon
start_xscreensaver "$home" "$test_work/xscreensaver.txt"

# Whether the process has ended: gone, or a zombie waiting for the daemon to reap it.
ended() {
    local state
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 0
    [ -z "$state" ] || [ "$state" = Z ]
}

worst=0
worst_total=0
for round in $(seq "$rounds"); do
    xscreensaver-command -activate >>"$test_work/command.txt" 2>&1 ||
        fail "round $round: xscreensaver-command -activate failed"
    app=$(wait_for_process "$bin" 50) || fail "round $round: the daemon did not start zandrel"
    track_pid "$app"
    if [ "$round" -eq 1 ]; then
        sleep 2.5
        capture_root "$test_work/screen.ppm" || fail "cannot capture the screen"
        check_picture "XScreenSaver, 1280x1024" "$test_work/screen.ppm"
    else
        sleep 1
    fi
    if [ "$round" -le "$selects" ]; then
        xscreensaver-command -select 1 >>"$test_work/command.txt" 2>&1 ||
            fail "round $round: xscreensaver-command -select failed"
        old=$app
        for _ in $(seq 50); do
            app=$(processes_of "$bin" | grep -vx "$old" | head -1)
            [ -n "$app" ] && ! ended "$app" && break
            sleep 0.1
        done
        [ -n "$app" ] || fail "round $round: -select started no new zandrel"
        track_pid "$app"
        sleep 1
    fi
    ended "$app" && fail "round $round: zandrel ended before -deactivate"
    # The daemon's helper that runs the savers sends the SIGTERM and then exits. It may
    # itself take seconds to act on the SIGTERM that the daemon sends it (its signal can
    # come just before it starts a long poll), so zandrel's time is counted from the
    # helper's end; the whole time from -deactivate is only reported.
    helper=$(awk '{ print $4 }' "/proc/$app/stat")
    start=$(now_ms)
    helper_end=
    xscreensaver-command -deactivate >>"$test_work/command.txt" 2>&1 &
    command=$!
    for _ in $(seq 800); do
        [ -z "$helper_end" ] && ended "$helper" && helper_end=$(now_ms)
        ended "$app" && break
        sleep 0.01
    done
    end=$(now_ms)
    wait "$command"
    ended "$app" || fail "round $round: zandrel still runs 8 s after -deactivate"
    took=$((end - ${helper_end:-$end}))
    [ "$took" -gt 1000 ] &&
        fail "round $round: zandrel ended $took ms after the daemon's helper sent SIGTERM and exited"
    total=$((end - start))
    [ "$took" -gt "$worst" ] && worst=$took
    [ "$total" -gt "$worst_total" ] && worst_total=$total
    # The daemon's next blanking starts a new zandrel; wait for the old one to be reaped.
    for _ in $(seq 50); do
        [ -e "/proc/$app" ] || break
        sleep 0.1
    done
done
sleep 2
left=$(processes_of "$bin")
for pid in $left; do
    ended "$pid" || fail "zandrel (pid $pid) is left running after $rounds rounds"
done
log_of() {
    grep -c "child pid [0-9]* ([^)]*/zandrel) exited $1" "$test_work/xscreensaver.txt"
}
abnormal=$(log_of abnormally)
[ "$abnormal" -eq 0 ] || fail "the daemon logs $abnormal zandrel runs as 'exited abnormally'"
normal=$(log_of 'normally with SIGTERM')
[ "$normal" -eq "$selects" ] ||
    fail "the daemon logs $normal of the $selects zandrel runs it ended as 'exited normally with SIGTERM'"
note "XScreenSaver's log: $normal of the $selects zandrel runs ended by -select 'exited normally with SIGTERM'"
note "XScreenSaver: in $rounds of $rounds rounds zandrel ended within 1 s of the daemon's SIGTERM (the slowest $worst ms after its helper ended; from -deactivate at most $worst_total ms)"

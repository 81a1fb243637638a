#!/usr/bin/env bash
# The installed files for the daemons, and the real xsecurelock:
#   1. cmake --install into a scratch prefix: libexec/xscreensaver/zandrel is a link to
#      bin/zandrel, and run through the link zandrel finds its window module and draws; every
#      command line that XScreenSaver's dialog can make from zandrel.xml is one zandrel takes;
#   2. xsecurelock, as nobody, with XSECURELOCK_SAVER holding a bare name, as its users set
#      it: the name is a link in xsecurelock's own folder to the scratch prefix's
#      libexec/xsecurelock/saver_zandrel, as a /usr/local install needs (without root, the
#      prefix's path itself); the screen shows a pattern inside the 4:3 box on black, no
#      saver child fails, zandrel runs through SIGUSR1 (the prompt closing), and ending
#      xsecurelock with SIGTERM ends zandrel within 1 second.
# Usage: xsecurelock.sh ZANDREL_BINARY SOURCE_DIR TEST_WINDOW BUILD_DIR
set -uo pipefail
source "$(dirname "$0")/lib.sh"
need_tools Xvfb xwd convert python3 setpriv cmake xsecurelock

prefix="$test_work/prefix"
cmake --install "$build_dir" --prefix "$prefix" >"$test_work/install.txt" 2>&1 ||
    fail "cmake --install failed"
chmod -R a+rX "$prefix"
link="$prefix/libexec/xscreensaver/zandrel"
[ -L "$link" ] || fail "libexec/xscreensaver/zandrel is not a link"
[ "$(realpath "$link")" = "$prefix/bin/zandrel" ] ||
    fail "libexec/xscreensaver/zandrel leads to $(realpath "$link"), not bin/zandrel"
[ -f "$prefix/share/xscreensaver/config/zandrel.xml" ] ||
    fail "share/xscreensaver/config/zandrel.xml is not installed"
result=$(python3 "$src/tests/saver/check_config.py" "$bin" \
    "$prefix/share/xscreensaver/config/zandrel.xml") || fail "zandrel.xml: $result"
note "zandrel.xml: $result"
saver="$prefix/libexec/xsecurelock/saver_zandrel"
[ -L "$saver" ] && [ "$(realpath "$saver")" = "$prefix/bin/zandrel" ] ||
    fail "libexec/xsecurelock/saver_zandrel is not a link to bin/zandrel"
installed=$(realpath "$prefix/bin/zandrel")

start_xvfb
"$link" --root --pattern C --cycle 0 >"$test_work/stdout.txt" 2>"$test_work/stderr.txt" &
app=$!
track_pid "$app"
sleep 2.5
kill -0 "$app" 2>/dev/null || fail "zandrel run through the link ended at once"
capture_root "$test_work/link.ppm" || fail "cannot capture the screen"
check_picture "through libexec/xscreensaver/zandrel" "$test_work/link.ppm"
kill -TERM "$app"
gone_within "$app" 10 || fail "zandrel run through the link still runs 1 s after SIGTERM"
wait "$app"
status=$?
[ "$status" -eq 143 ] ||
    fail "zandrel run through the link: status $status after SIGTERM, not death by it (143)"

# On the way out, xsecurelock itself ends what it started; only then the ids we know of go.
locker=
own_saver_dir=/usr/libexec/xsecurelock
bare_name="saver_zandrel_test_$$"
named=
end_locker() {
    [ -n "$locker" ] && kill -TERM "$locker" 2>/dev/null && sleep 0.5
    [ -n "$named" ] && rm -f "$own_saver_dir/$bare_name"
}
on_exit end_locker
if [ -w "$own_saver_dir" ] && ln -s "$saver" "$own_saver_dir/$bare_name"; then
    named=$bare_name
    note "xsecurelock runs $bare_name, a link in $own_saver_dir to the prefix's saver_zandrel"
else
    named=
    note "$own_saver_dir is not ours to write: xsecurelock runs the prefix's path instead"
fi
XSECURELOCK_SAVER=${named:-$saver} HOME=$test_work "${as_nobody[@]}" xsecurelock \
    >"$test_work/xsecurelock.txt" 2>&1 &
locker=$!
track_pid "$locker"
app=$(wait_for_process "$installed" 50) || fail "xsecurelock did not start zandrel"
track_pid "$app"
sleep 2.5
capture_root "$test_work/locked.ppm" || fail "cannot capture the screen"
check_picture "under xsecurelock" "$test_work/locked.ppm" --inside
if grep -q "failed with status" "$test_work/xsecurelock.txt"; then
    fail "a saver child of xsecurelock failed: $(grep -m 3 . "$test_work/xsecurelock.txt")"
fi
kill -USR1 "$app"
sleep 1
kill -0 "$app" 2>/dev/null || fail "zandrel ended on SIGUSR1"
capture_root "$test_work/restarted.ppm" || fail "cannot capture the screen"
check_picture "under xsecurelock, after SIGUSR1" "$test_work/restarted.ppm" --inside

start=$(now_ms)
kill -TERM "$locker"
ended=no
for _ in $(seq 100); do
    state=$(awk '{ print $3 }' "/proc/$app/stat" 2>/dev/null)
    if [ -z "$state" ] || [ "$state" = Z ]; then ended=yes; break; fi
    sleep 0.01
done
took=$(($(now_ms) - start))
[ "$ended" = yes ] || fail "zandrel still runs 1 s after xsecurelock was ended"
note "xsecurelock ended: zandrel gone after $took ms"

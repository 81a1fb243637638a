#!/usr/bin/env bash
# zandrel --add-to-xscreensaver against XScreenSaver's own programs, as nobody:
#   1. random ~/.xscreensaver files (random_lists.py), each checked against the daemon's own
#      reading of it (xscreensaver-gfx --select N): the number zandrel names runs zandrel,
#      the entries before it stay, and only files the daemon reads otherwise than they look
#      are refused (ZANDREL_LIST_FILES of them, 150 by default, from ZANDREL_LIST_SEED);
#   2. with xscreensaver-settings open, the command still adds itself and says that the
#      dialog's next change writes over it, and how to keep it.
# Usage: xscreensaver_list.sh ZANDREL_BINARY SOURCE_DIR
set -uo pipefail
bin=${1:?usage: xscreensaver_list.sh ZANDREL_BINARY SOURCE_DIR}
src=${2:?usage: xscreensaver_list.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/tests/lib.sh"
gfx=/usr/libexec/xscreensaver/xscreensaver-gfx
need_tools Xvfb setpriv python3 xscreensaver-settings "$gfx"

# nobody reaches a copy of the binary and its own home.
chmod 755 "$test_work"
cp "$bin" "$test_work/zandrel" && chmod 755 "$test_work/zandrel" || fail "cannot copy the binary"
home=$test_work/nobody
mkdir "$home" && chown 65534:65534 "$home"
start_xvfb 1024x768x24

# 1.
python3 "$src/tests/saver/random_lists.py" "$test_work/zandrel" "$gfx" "$home" \
    "${ZANDREL_LIST_FILES:-150}" "${ZANDREL_LIST_SEED:-32}" >"$test_work/lists.txt" 2>&1 ||
    fail "random files: $(head -c 3000 "$test_work/lists.txt")"
note "random files: $(head -1 "$test_work/lists.txt")"

# 2.
printf 'timeout:\t0:10:00\nprograms:\t\\\n  mylines --root \\n\n' >"$home/.xscreensaver"
chown 65534:65534 "$home/.xscreensaver"
HOME=$home setpriv --reuid=65534 --regid=65534 --clear-groups xscreensaver-settings \
    >"$test_work/settings.txt" 2>&1 &
dialog=$!
track_pid "$dialog"
for _ in $(seq 100); do
    [ "$(tr '\0' ' ' <"/proc/$dialog/cmdline" 2>/dev/null)" != "" ] && break
    sleep 0.1
done
running "$dialog" || fail "xscreensaver-settings did not start"
out=$(HOME=$home setpriv --reuid=65534 --regid=65534 --clear-groups "$test_work/zandrel" \
    --add-to-xscreensaver 2>"$test_work/stderr.txt") || fail "the command failed: $out"
grep -q 'zandrel --root' "$home/.xscreensaver" || fail "the entry was not added"
want="zandrel: xscreensaver-settings is open (process $dialog): its next change writes its own copy of the list over this one, without Zandrel. To keep Zandrel, quit it before changing anything in it and open it anew (after such a change, run this command again)."
[ "$(cat "$test_work/stderr.txt")" = "$want" ] ||
    fail "with the dialog open, standard error is '$(cat "$test_work/stderr.txt")'"
note "with xscreensaver-settings open: $(cat "$test_work/stderr.txt")"
stop_pid "$dialog"
note "xscreensaver list passed"

#!/usr/bin/env bash
# zandrel --add-to-xscreensaver with the real XScreenSaver daemon running, as nobody, in two
# homes: one without ~/.xscreensaver (the file is made from the daemon's defaults), and one
# with the user's own file (settings, comments, two programs of theirs, the last line of the
# list ending it). In both, the command run twice adds exactly one line, the second run
# changes nothing, and xscreensaver-command -select N with the number the command printed
# makes the daemon, which read the file again by itself, run zandrel --root.
# Usage: add_to_xscreensaver.sh ZANDREL_BINARY SOURCE_DIR TEST_WINDOW BUILD_DIR
set -uo pipefail
source "$(dirname "$0")/lib.sh"
need_tools Xvfb setpriv xscreensaver xscreensaver-command

start_xvfb
# The daemon finds "zandrel" on its PATH, as it would find an installed one.
copy_binary_for_nobody

daemon=
end_daemon() {
    [ -n "$daemon" ] && xscreensaver-command -exit >/dev/null 2>&1 && sleep 0.5
}
on_exit end_daemon

# run_case NAME HOME: the daemon in HOME, the command twice, then -select.
run_case() {
    local name=$1 home=$2 before out again number app
    start_xscreensaver "$home" "$test_work/$name.daemon.txt" PATH="$test_work/bin:$PATH"
    before=$(cat "$home/.xscreensaver" 2>/dev/null)
    sleep 1.1  # a new time stamp for the daemon to see
    out=$(HOME=$home "${as_nobody[@]}" "$bin" --add-to-xscreensaver) ||
        fail "$name: the command failed: $out"
    number=$(sed -n 's/.*-select \([0-9]*\).*/\1/p' <<<"$out")
    [ -n "$number" ] || fail "$name: the command did not say which number to select: $out"
    cp "$home/.xscreensaver" "$test_work/$name.after"
    again=$(HOME=$home "${as_nobody[@]}" "$bin" --add-to-xscreensaver) ||
        fail "$name: the second run failed: $again"
    grep -q "already number $number" <<<"$again" ||
        fail "$name: the second run said: $again"
    cmp -s "$home/.xscreensaver" "$test_work/$name.after" ||
        fail "$name: the second run changed the file"
    # Exactly one line more, or the defaults' list when there was no file.
    added=$(diff <(printf '%s\n' "$before") "$home/.xscreensaver" | grep -c '^>')
    removed=$(diff <(printf '%s\n' "$before") "$home/.xscreensaver" | grep '^<' | grep -vc '^< *$')
    note "$name: number $number; $added lines new or changed, $removed changed or gone"
    "${@:3}" || fail "$name: the file is not as expected"

    sleep 1
    xscreensaver-command -select "$number" >>"$test_work/$name.command.txt" 2>&1 ||
        fail "$name: xscreensaver-command -select $number failed"
    app=$(wait_for_process "$bin" 100) ||
        fail "$name: -select $number did not start zandrel ($(tail -3 "$test_work/$name.daemon.txt"))"
    track_pid "$app"
    tr '\0' ' ' <"/proc/$app/cmdline" | grep -q -- '--root' ||
        fail "$name: zandrel started without --root: $(tr '\0' ' ' <"/proc/$app/cmdline")"
    note "$name: -select $number runs $(tr '\0' ' ' <"/proc/$app/cmdline")"
    xscreensaver-command -exit >/dev/null 2>&1
    gone_within "$daemon" 50 || fail "$name: the daemon did not exit"
    gone_within "$app" 50 || fail "$name: zandrel outlived the daemon"
    daemon=
}

fresh="$test_work/fresh"
mkdir "$fresh"
chown 65534:65534 "$fresh"
made_from_defaults() {
    grep -q '^programs:' "$fresh/.xscreensaver" &&
        [ "$(grep -c 'zandrel --root' "$fresh/.xscreensaver")" -eq 1 ] &&
        [ "$(tail -1 "$fresh/.xscreensaver" | tr -d ' \t')" = 'zandrel--root\n' ]
}
run_case fresh "$fresh" made_from_defaults

own="$test_work/own"
mkdir "$own"
settings='# my own settings
mode:		random
timeout:	1:00:00
lock:		False
fade:		False
splash:		False
! keep this comment
programs:							\
		"My lines" mylines --root			\n\'
printf '%s\n' "$settings" '  GL: 		mycubes --root				\n' 'dpmsEnabled:	False' \
    >"$own/.xscreensaver"
printf '%s\n' "$settings" '  GL: 		mycubes --root				\n\' '  zandrel --root \n' \
    'dpmsEnabled:	False' >"$test_work/own.want"
chown -R 65534:65534 "$own"
kept_the_rest() { cmp -s "$own/.xscreensaver" "$test_work/own.want"; }
run_case own "$own" kept_the_rest

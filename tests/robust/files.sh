#!/usr/bin/env bash
# Files that are never lost nor left behind, each case as a user or a hostile neighbour would
# make it:
#   1. a stop on a slow disk (each write or each sync delayed with strace): the process ends
#      within a second, saying what became of the recording (all of it saved, or ended at its
#      last whole picture, or removed), and its folder holds a whole GIF or nothing; a slow
#      sync of the file or its folder holds up neither the end nor the file (kept, said as not
#      yet confirmed by the disk); and when the X server goes
#      away (no stop: no one waits for the end) a sync that takes a second still saves it all;
#   2. ulimit -f: no death by SIGXFSZ; the recording ends at its last whole picture, status 1;
#   3. the recording's folder moved or re-linked mid-run: the file ends up in that folder;
#   4. a second recording to a name another live one writes to: refused at the start;
#   5. SIGTERM during a console snap or --add-to-xscreensaver: no temporary left.
# Usage: files.sh ZANDREL_BINARY SOURCE_DIR
set -uo pipefail

bin=${1:?usage: files.sh ZANDREL_BINARY SOURCE_DIR}
src=${2:?usage: files.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/tests/lib.sh"
need_tools Xvfb strace python3

# Whether a file is a whole GIF: every block in its place, each frame's data ended, the
# trailer last (a viewer of a big recording would run out of memory first). Prints the frames.
gif_frames() {
    python3 - "$1" <<'PYTHON'
import sys
data = open(sys.argv[1], 'rb').read()
def sub_blocks(at):
    while True:
        n = data[at]
        at += 1 + n
        if n == 0:
            return at
at, frames = 13, 0
assert data[:6] in (b'GIF87a', b'GIF89a')
if data[10] & 0x80:
    at += 3 << ((data[10] & 7) + 1)
while data[at] != 0x3B:
    if data[at] == 0x21:
        at = sub_blocks(at + 2)
    else:
        assert data[at] == 0x2C
        flags = data[at + 9]
        at += 10 + ((3 << ((flags & 7) + 1)) if flags & 0x80 else 0)
        at = sub_blocks(at + 1)
        frames += 1
assert at == len(data) - 1 and frames > 0
print(frames)
PYTHON
}

# whole_or_nothing FOLDER NAME WHAT: the folder holds NAME, a whole GIF, alone, or nothing.
whole_or_nothing() {
    local held
    held=$(ls -A "$1")
    [ -z "$held" ] && return 0
    [ "$held" = "$2" ] || fail "$3: the folder holds: $held"
    gif_frames "$1/$2" >/dev/null 2>&1 || fail "$3: $2 is not a whole GIF"
}

# temporary_of FOLDER NAME: the hidden temporary of NAME there, once it is made.
temporary_of() {
    local t _
    for _ in $(seq 100); do
        t=$(ls -A "$1" | grep "^\.$2\.zandrel-" | head -1)
        [ -n "$t" ] && echo "$1/$t" && return 0
        sleep 0.05
    done
    return 1
}

# 1. name | what strace delays | by (microseconds) | of what: the recording's temporary or its
# folder | how the run ends: SIGTERM (stop) or its X server killed (display) | what the folder
# may hold after: the whole GIF (whole) or that or nothing (either) | the line said (a regular
# expression, the rest of the row).
# A busy machine may leave a stop's writes too little time: the file ends at its last picture.
whole="saved the recording to|ends at its last whole picture: the rest could not be written in time"
cut_or_gone="$whole|its temporary is removed"
slow_cases=(
    "each write 20 ms later|write|20000|temporary|stop|either|$cut_or_gone"
    "each write 300 ms later|write|300000|temporary|stop|either|$cut_or_gone"
    "each sync 1.5 s later|fsync|1500000|temporary|stop|whole|the disk had not yet confirmed it"
    "the folder's sync 1.5 s later|fsync|1500000|folder|stop|whole|$whole"
    "each sync 1 s later, the display gone|fsync|1000000|temporary|display|whole|lost the connection to the X display"
)
for c in "${slow_cases[@]}"; do
    IFS='|' read -r name call delay slowed ending holds said <<<"$c"
    mkdir -p "$test_work/slow" && rm -rf "$test_work/slow/"{*,.??*}
    start_xvfb
    server=$xvfb_pid
    "$bin" --root --capture-4x3 --unpaced --allow-flashing --record "$test_work/slow/y.gif" \
        2>"$test_work/slow.txt" &
    app=$!
    track_pid "$app"
    temp=$(temporary_of "$test_work/slow" y.gif) || fail "$name: no recording began"
    [ "$slowed" = folder ] && temp=$test_work/slow
    # Only the recording's own file (or folder) is slowed, not what the run says on standard
    # error.
    strace -qq -f -p "$app" -P "$temp" -o /dev/null -e trace="$call" \
        -e inject="$call:delay_enter=$delay" 2>"$test_work/strace.txt" &
    track_pid $!
    sleep 2.5
    start=$(now_ms)
    if [ "$ending" = stop ]; then
        kill -TERM "$app"
        after=SIGTERM want_status=143 within_ms=1000
    else
        kill -KILL "$server"
        after="the X server's end" want_status=1 within_ms=3000
    fi
    wait "$app"
    status=$?
    took=$(($(now_ms) - start))
    unset app
    stop_pid "$server"
    note "$name: ended $took ms after $after, status $status: $(tr '\n' ' ' <"$test_work/slow.txt")"
    [ "$status" = "$want_status" ] || fail "$name: status $status, not $want_status"
    [ "$took" -le "$within_ms" ] || fail "$name: it took $took ms to end"
    grep -Eq "$said" "$test_work/slow.txt" || fail "$name: it did not say what became of the file"
    whole_or_nothing "$test_work/slow" y.gif "$name"
    [ "$holds" = either ] || [ -f "$test_work/slow/y.gif" ] || fail "$name: the recording is lost"
done

# 2. A file size limit of 4 MB under a recording that would take more.
printf 'wait 1\nkey space c\nwait 100000\n' >"$test_work/long.script"
mkdir "$test_work/limit"
(ulimit -f 4000 && cd "$test_work/limit" &&
    exec "$bin" --headless --script ../long.script --capture-4x3 --record r.gif) \
    2>"$test_work/limit.txt"
status=$?
[ "$status" = 1 ] || fail "ulimit -f: status $status, not 1"
grep -q "r.gif' ends at its last whole picture: File too large" "$test_work/limit.txt" ||
    fail "ulimit -f: the run did not say the recording ends whole"
whole_or_nothing "$test_work/limit" r.gif "ulimit -f"
[ -f "$test_work/limit/r.gif" ] || fail "ulimit -f: the recording is lost"

# 3. name | the folder named | what is done meanwhile | where the file ends up
printf 'wait 1\nkey space h\nwait 1000000000\n' >"$test_work/endless.script"
mkdir "$test_work/mv1" "$test_work/real1" "$test_work/real2"
ln -s real1 "$test_work/ldir"
moved_cases=(
    "folder moved|mv1|mv mv1 mv1b|mv1b"
    "link re-pointed|ldir|ln -sfn real2 ldir|real1"
)
for c in "${moved_cases[@]}"; do
    IFS='|' read -r name folder meanwhile ends_in <<<"$c"
    (cd "$test_work" && exec "$bin" --headless --script endless.script --record "$folder/y.gif") \
        2>"$test_work/moved.txt" &
    app=$!
    track_pid "$app"
    sleep 1
    (cd "$test_work" && $meanwhile)
    sleep 0.5
    kill -TERM "$app"
    wait "$app"
    status=$?
    unset app
    [ "$status" = 143 ] || fail "$name: status $status: $(cat "$test_work/moved.txt")"
    [ -f "$test_work/$ends_in/y.gif" ] || fail "$name: no y.gif in $ends_in"
    whole_or_nothing "$test_work/$ends_in" y.gif "$name"
done
[ -z "$(ls -A "$test_work/real2")" ] || fail "link re-pointed: real2 holds $(ls -A "$test_work/real2")"

# 4. Two programs recording to one name.
mkdir "$test_work/two"
(cd "$test_work/two" && exec "$bin" --headless --script ../endless.script --record x.gif) \
    2>"$test_work/first.txt" &
first=$!
track_pid "$first"
temporary_of "$test_work/two" x.gif >/dev/null || fail "two recordings: the first did not begin"
(cd "$test_work/two" && exec "$bin" --headless --script ../endless.script --record x.gif) \
    2>"$test_work/second.txt"
status=$?
[ "$status" = 1 ] || fail "two recordings: the second's status is $status, not 1"
grep -q "process $first records to that name now" "$test_work/second.txt" ||
    fail "two recordings: the second did not say why it was refused"
kill -TERM "$first"
wait "$first"
whole_or_nothing "$test_work/two" x.gif "two recordings"
[ -f "$test_work/two/x.gif" ] || fail "two recordings: the first's file is lost"

# 5. name | folder | command (each sync slowed by a second, SIGTERM half a second in)
mkdir -p "$test_work/console" "$test_work/home"
printf 'snap a.png\n' >"$test_work/console/s.draw"
term_cases=(
    "console snap|console|$bin --draw s.draw"
    "--add-to-xscreensaver|home|env HOME=$test_work/home $bin --add-to-xscreensaver"
)
for c in "${term_cases[@]}"; do
    IFS='|' read -r name folder command <<<"$c"
    # shellcheck disable=SC2086
    (cd "$test_work/$folder" && exec strace -qq -f -o /dev/null -e trace=fsync \
        -e inject=fsync:delay_enter=1000000 $command) >/dev/null 2>"$test_work/term.txt" &
    tracer=$!
    track_pid "$tracer"
    sleep 0.5
    child=$(pgrep -P "$tracer") || fail "$name: the program was not running"
    kill -TERM "$child"
    wait "$tracer"
    left=$(ls -A "$test_work/$folder" | grep '\.zandrel-')
    [ -z "$left" ] || fail "$name: SIGTERM left $left"
done
note "every case ended as it should"

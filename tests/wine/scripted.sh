#!/usr/bin/env bash
# zandrel.exe's runs without a window under wine, against the native build's:
#   1. the tour, with PNG and with .raw snapshots, the icon's picture and a recording: every
#      file and standard output byte for byte the same;
#   2. the drawing console's examples: the same standard output;
#   3. a snapshot written twice to one name replaces the first, and leaves no temporary;
#   4. a snapshot into a folder that is not there fails with status 1 and says so;
#   5. a folder or a name too long to read or to write, and --cycle below the smallest
#      normal double, are what the native run says, with the same status;
#   6. a recording's temporary is named as on POSIX (.NAME.zandrel-PID-RANDOM), and one that
#      a killed recording left is removed by the next recording there once it is a day old;
#   7. --help lists only the options Windows has, and the X desktop's are unknown there.
# Usage: scripted.sh WINDOWS_ZANDREL_EXE NATIVE_BUILD SOURCE_DIR
set -uo pipefail
bin=${1:?usage: scripted.sh ZANDREL_EXE NATIVE_BUILD SOURCE_DIR}
native=${2:?}
src=${3:?}
source "$src/tests/wine/lib.sh"
work=$robust_work

# Runs one script both ways in folders of its own and compares all they wrote.
same_run() {
    local name=$1 script=$2
    shift 2
    mkdir -p "$work/$name/native" "$work/$name/windows"
    cp "$script" "$work/$name/run.script"
    (cd "$work/$name/native" && "$native_bin" --headless --script ../run.script "$@" \
        >stdout.out 2>stderr.out) || fail "$name: the native run failed"
    (cd "$work/$name/windows" && wine "$bin" --headless --script ../run.script "$@" \
        >stdout.out 2>stderr.out) ||
        fail "$name: the run under wine failed: $(head -3 "$work/$name/windows/stderr.out")"
    local count=0 f
    for f in "$work/$name/native"/*; do
        cmp -s "$f" "$work/$name/windows/$(basename "$f")" ||
            fail "$name: $(basename "$f") differs under wine"
        count=$((count + 1))
    done
    [ "$(ls "$work/$name/windows" | wc -l)" -eq "$count" ] ||
        fail "$name: wine wrote other files: $(ls "$work/$name/windows")"
    echo "$count"
}

# 1.
n=$(same_run tour "$src/examples/tour.script") || exit 1
[ "$n" -ge 12 ] || fail "the tour wrote only $n files"
sed 's/^\(snap .*\)\.png$/\1.raw/' "$src/examples/tour.script" >"$work/tour-raw.script"
same_run tour-raw "$work/tour-raw.script" >/dev/null || exit 1
same_run icon "$src/packaging/icon.script" >/dev/null || exit 1
cat >"$work/record.script" <<'SCRIPT'
wait 1
key space
record whole.gif
wait 40
key c
wait 300
record stop
snap c.png
SCRIPT
same_run record "$work/record.script" --capture-4x3 >/dev/null || exit 1
mkdir -p "$work/recording"
printf 'wait 1\nkey space e\nwait 200\n' >"$work/recording/run.script"
(cd "$work/recording" && "$native_bin" --headless --script run.script --record all.gif \
    >/dev/null 2>&1 && wine "$bin" --headless --script run.script --record all-wine.gif \
    >/dev/null 2>&1) || fail "the --record runs failed"
cmp -s "$work/recording/all.gif" "$work/recording/all-wine.gif" ||
    fail "--record gives another GIF under wine"

# 2.
for draw in "$src"/examples/*.draw; do
    "$native_bin" --draw "$draw" >"$work/draw-native.out" 2>&1
    native_status=$?
    wine "$bin" --draw "$draw" >"$work/draw-wine.out" 2>&1
    wine_status=$?
    [ "$native_status" -eq "$wine_status" ] ||
        fail "$(basename "$draw"): status $wine_status under wine, $native_status natively"
    cmp -s "$work/draw-native.out" "$work/draw-wine.out" ||
        fail "$(basename "$draw"): the console's output differs under wine"
done

# 3.
mkdir -p "$work/twice"
cat >"$work/twice/run.script" <<'SCRIPT'
wait 1
snap same.raw
snap same.png
key space c
wait 300
snap same.raw
snap same.png
SCRIPT
(cd "$work/twice" && wine "$bin" --headless --script run.script >stdout.out 2>stderr.out) ||
    fail "snapshots to one name failed: $(cat "$work/twice/stderr.out")"
mkdir -p "$work/twice/native"
(cd "$work/twice/native" && "$native_bin" --headless --script ../run.script >/dev/null 2>&1) ||
    fail "the native run of the snapshots to one name failed"
for f in same.raw same.png; do
    cmp -s "$work/twice/native/$f" "$work/twice/$f" || fail "the second $f did not replace the first"
done
leftover=$(find "$work/twice" -maxdepth 1 -name '.same*' | head -1)
[ -z "$leftover" ] || fail "a temporary was left: $leftover"

# 4.
mkdir -p "$work/missing"
printf 'wait 1\nsnap nowhere/x.raw\n' >"$work/missing/run.script"
(cd "$work/missing" && wine "$bin" --headless --script run.script >stdout.out 2>stderr.out)
status=$?
[ "$status" -eq 1 ] || fail "a snapshot into a missing folder gave status $status"
grep -q "cannot write 'nowhere/x.raw'" "$work/missing/stderr.out" ||
    fail "a snapshot into a missing folder said: $(cat "$work/missing/stderr.out")"

# 5. What the native run says and its status, where the C libraries' reasons or numbers
# differ: a folder to read or to write (Windows: "Permission denied", "Access denied"), a name
# too long (Windows: not found; the words of glibc and of Windows' C library differ, both
# right), --cycle below the smallest normal double.
mkdir -p "$work/said/folder" "$work/said/folder.raw"
printf 'wait 1\nkey space\nwait 10\n' >"$work/said/cycle.script"
long=$(printf 'a%.0s' $(seq 300))
printf 'wait 1\nsnap folder.raw\nsnap %s.raw\n' "$long" >"$work/said/snap.script"
for args in "--draw folder" "--headless --script folder" "--draw $long" \
    "--headless --script snap.script" \
    "--cycle 1e-310 --headless --script cycle.script" \
    "--cycle 4.9e-324 --headless --script cycle.script"; do
    # shellcheck disable=SC2086
    native_said=$(cd "$work/said" && "$native_bin" $args 2>&1; echo "status $?")
    # shellcheck disable=SC2086
    wine_said=$(cd "$work/said" && wine "$bin" $args 2>&1 | tr -d '\r'; echo "status ${PIPESTATUS[0]}")
    [ "${wine_said//Filename too long/File name too long}" = "$native_said" ] ||
        fail "${args:0:60}: '$wine_said' under wine, '$native_said' natively"
done

# 6.
mkdir -p "$work/killed"
printf 'wait 1\nkey space h\nwait 1000000000\n' >"$work/killed/run.script"
(cd "$work/killed" && exec wine "$bin" --headless --script run.script --record rec.gif \
    >/dev/null 2>&1) &
recorder=$!
temp=
for _ in $(seq 100); do
    temp=$(ls -A "$work/killed" | grep '^\.rec\.gif\.' | head -1)
    [ -n "$temp" ] && break
    sleep 0.1
done
kill -9 "$recorder"
wait "$recorder" 2>/dev/null
[[ $temp =~ ^\.rec\.gif\.zandrel-[0-9]+-[a-z0-9]{12}$ ]] ||
    fail "the recording's temporary under wine is named '$temp'"
touch -d '2 days ago' "$work/killed/$temp"
printf 'wait 1\nkey space c\nwait 100\n' >"$work/killed/short.script"
(cd "$work/killed" && wine "$bin" --headless --script short.script --record next.gif \
    >/dev/null 2>"$work/killed/stderr.out") ||
    fail "the next recording failed: $(cat "$work/killed/stderr.out")"
[ ! -e "$work/killed/$temp" ] || fail "the killed recording's temporary was left: $temp"
[ -f "$work/killed/next.gif" ] || fail "the next recording wrote no file"

# 7.
wine "$bin" --help >"$work/help.txt" 2>&1 || fail "--help failed under wine"
for word in --backend --root XSCREENSAVER_WINDOW --add-to-xscreensaver SIGUSR1; do
    ! grep -q -e "$word" "$work/help.txt" || fail "--help under wine offers $word"
done
for word in --saver --window-id --record STATUS_CONTROL_C_EXIT; do
    grep -q -e "$word" "$work/help.txt" || fail "--help under wine does not list $word"
done
for option in --backend=x11 --root -root --add-to-xscreensaver; do
    wine "$bin" "$option" >"$work/x-option.txt" 2>&1
    status=$?
    [ "$status" -eq 2 ] || fail "$option gave status $status under wine"
    [ "$(tr -d '\r' <"$work/x-option.txt")" = "zandrel: unknown option '${option%=*}' (see --help)" ] ||
        fail "$option under wine said: $(cat "$work/x-option.txt")"
done
echo "the scripted runs under wine are byte for byte the native ones"

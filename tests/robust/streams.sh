#!/usr/bin/env bash
# Standard output that cannot be written: a full disk (/dev/full), a closed descriptor, a
# reader that went away. Every way the program prints (--help, --version, "Goodbye..." of the
# scripted run, the no-graphics lines, the console's state, the no-display lines of the window
# run) must end with status 1 and one line on standard error saying why: never a silent 0,
# never death by SIGPIPE. Then: descriptors 0 and 2 closed at start are held on /dev/null, so
# the X connection does not take them.
#
# Usage: streams.sh ZANDREL_BINARY SOURCE_DIR
set -uo pipefail

bin=${1:?usage: streams.sh ZANDREL_BINARY SOURCE_DIR}
src=${2:?usage: streams.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/tests/lib.sh"

printf 'key space q x\nwait 100\n' >"$test_work/goodbye.script"
printf 'state\n' >"$test_work/state.draw"

# name | arguments
runs=(
    "help|--help"
    "version|--version"
    "goodbye|--headless --script $test_work/goodbye.script"
    "no graphics mode|--headless --no-vga --script $test_work/goodbye.script"
    "console state|--draw $test_work/state.draw"
    "no display|"
)

# sink | reason
sinks=(
    "full|No space left on device"
    "closed|Bad file descriptor"
    "pipe|Broken pipe"
)

run_into() {
    local sink=$1
    shift
    case $sink in
        full) env -u DISPLAY -u WAYLAND_DISPLAY "$bin" "$@" >/dev/full ;;
        closed) env -u DISPLAY -u WAYLAND_DISPLAY "$bin" "$@" >&- ;;
        # The reader is gone before the program writes.
        pipe) { sleep 0.3; env -u DISPLAY -u WAYLAND_DISPLAY "$bin" "$@"; echo $? >"$test_work/pipe-status"; } | true
              return "$(cat "$test_work/pipe-status")" ;;
    esac
}

for run in "${runs[@]}"; do
    IFS='|' read -r name args <<<"$run"
    for entry in "${sinks[@]}"; do
        IFS='|' read -r sink reason <<<"$entry"
        # shellcheck disable=SC2086
        run_into "$sink" $args 2>"$test_work/stderr.txt"
        status=$?
        [ "$status" -eq 1 ] || fail "$name, $sink: status $status, not 1"
        expected="zandrel: cannot write standard output: $reason"
        [ "$(grep -c "cannot write" "$test_work/stderr.txt")" -eq 1 ] &&
            [ "$(tail -1 "$test_work/stderr.txt")" = "$expected" ] ||
            fail "$name, $sink: standard error is not the one line '$expected'"
    done
done
note "every way of printing fails with status 1 and one line when standard output cannot be written"

if ! window_module_built; then
    note "built without the window module: the closed-descriptor check of the window run is skipped"
    exit 0
fi
if ! command -v Xvfb >/dev/null 2>&1; then
    [ -n "${CI:-}" ] && fail "Xvfb is missing"
    note "no Xvfb: the closed-descriptor check of the window run is skipped"
    exit 0
fi
x_leak_suppressions
start_xvfb
"$bin" 0<&- 2>&- >"$test_work/stdout.txt" &
app=$!
track_pid "$app"
for _ in $(seq 100); do
    [ "$(ls /proc/$app/fd 2>/dev/null | wc -l)" -gt 3 ] && break
    sleep 0.1
done
sleep 0.5
for fd in 0 2; do
    target=$(readlink "/proc/$app/fd/$fd")
    [ "$target" = /dev/null ] || fail "descriptor $fd closed at start is '$target', not /dev/null"
done
stop_pid "$app" TERM
note "descriptors closed at start are held on /dev/null, not taken by the X connection"

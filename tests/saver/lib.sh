# Shared by the saver scripts, on top of tests/lib.sh: the arguments, the picture check, and
# finding the processes of our binary. Sourced, not run.
# Arguments of every script: ZANDREL_BINARY SOURCE_DIR TEST_WINDOW BUILD_DIR.

bin=${1:?usage: $0 ZANDREL_BINARY SOURCE_DIR TEST_WINDOW BUILD_DIR}
src=${2:?usage: $0 ZANDREL_BINARY SOURCE_DIR TEST_WINDOW BUILD_DIR}
test_window=$(realpath "${3:?usage: $0 ZANDREL_BINARY SOURCE_DIR TEST_WINDOW BUILD_DIR}")
build_dir=$(realpath "${4:?usage: $0 ZANDREL_BINARY SOURCE_DIR TEST_WINDOW BUILD_DIR}")
source "$src/tests/lib.sh"
x_leak_suppressions
# The daemons run as nobody, who must reach what is made here.
chmod 755 "$test_work"

# check_picture WHAT CAPTURE.ppm [--inside]: the picture at 4:3 on black, filling its box (or
# only inside it); fails with what it found.
check_picture() {
    local what=$1 capture=$2 result
    result=$(window_compare --box "$capture" "${@:3}" 2>&1) ||
        fail "$what: $result"
    note "$what: the picture at $result"
}

# The processes that run the given binary (its real path), one id a line.
processes_of() {
    local exe=$1 dir pid
    for dir in /proc/[0-9]*; do
        pid=${dir#/proc/}
        [ "$(readlink "$dir/exe" 2>/dev/null)" = "$exe" ] && echo "$pid"
    done
    return 0
}

# Waits up to the given tenths of a second for a process of the binary; prints its id.
wait_for_process() {
    local exe=$1 tenths=$2 _ pids
    for _ in $(seq "$tenths"); do
        pids=$(processes_of "$exe")
        [ -n "$pids" ] && { echo "$pids" | head -1; return 0; }
        sleep 0.1
    done
    return 1
}

# The daemons run the saver as nobody, who may not reach the build folder (a checkout in a
# home folder of mode 700): a copy of the binary with its module beside it, and bin names it.
copy_binary_for_nobody() {
    mkdir "$test_work/bin"
    cp "$bin" "$(dirname "$bin")/zandrel-window.so" "$test_work/bin/" ||
        fail "cannot copy the binary and its module for the daemon"
    chmod -R a+rX "$test_work/bin"
    bin="$test_work/bin/zandrel"
}

# A command's prefix that runs it as nobody, with no groups; an array, not a function, so that
# $! of "${as_nobody[@]}" COMMAND & is the command's own id.
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)

# start_xscreensaver HOME LOG [VAR=VALUE...]: the daemon as nobody with that home (and
# environment), waited for until it answers; its id in daemon.
start_xscreensaver() {
    local home=$1 log=$2
    shift 2
    env HOME="$home" "$@" "${as_nobody[@]}" xscreensaver --no-splash --verbose >"$log" 2>&1 &
    daemon=$!
    track_pid "$daemon"
    for _ in $(seq 100); do
        xscreensaver-command -time >/dev/null 2>&1 && return 0
        kill -0 "$daemon" 2>/dev/null ||
            fail "the XScreenSaver daemon did not start: $(tail -3 "$log" | tr '\n' ' ')"
        sleep 0.1
    done
}

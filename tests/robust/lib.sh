# Shared by the robustness scripts: a scratch folder, failure reports, a virtual X display,
# window captures and memory samples. Sourced, not run; the caller sets bin and src first.

bin=$(realpath "$bin")
src=$(realpath "$src")
robust_work=$(mktemp -d /tmp/zandrel-robust.XXXXXX)
robust_pids=()  # processes this script started, ended by id on the way out

robust_cleanup() {
    local pid
    for pid in "${robust_pids[@]}" ${app_pid:-}; do
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$robust_work"
}
trap robust_cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "FAIL: $*" >&2
    local f
    for f in "$robust_work"/*.txt; do
        [ -s "$f" ] && { echo "--- $(basename "$f")" >&2; head -c 2000 "$f" | head -20 >&2; }
    done
    exit 1
}

note() {
    echo "$*"
}

# Exit 77 (skipped) when a tool is missing, except in CI, where that is a failure.
need_tools() {
    local missing=() tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "$(basename "$0") needs: ${missing[*]}" >&2
    [ -n "${CI:-}" ] && exit 1
    exit 77
}

# Under the sanitizers: what the X, D-Bus and OpenGL libraries keep until exit is theirs.
robust_window_env() {
    printf 'leak:libdbus-1.so\nleak:gl_is_software\n' >"$robust_work/lsan.supp"
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
    export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$robust_work/lsan.supp:print_suppressions=0"
}

# Starts Xvfb on a free display (its screen WxHxDEPTH, 1280x1024x24 unless given); sets
# DISPLAY and xvfb_pid. The X tests run on X even from a Wayland desktop.
start_xvfb() {
    unset WAYLAND_DISPLAY
    local out="$robust_work/display.$RANDOM"
    Xvfb -displayfd 3 -screen 0 "${1:-1280x1024x24}" -nolisten tcp 3>"$out" 2>>"$robust_work/xvfb.log" &
    xvfb_pid=$!
    robust_pids+=("$xvfb_pid")
    local _
    for _ in $(seq 100); do
        [ -s "$out" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start"
        sleep 0.1
    done
    [ -s "$out" ] || fail "Xvfb gave no display number"
    export DISPLAY=":$(head -1 "$out")"
}

stop_pid() {
    kill -"${2:-TERM}" "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    return 0
}

# Waits up to the given seconds for a process to end; true when it has.
wait_gone() {
    local pid=$1 tenths=$(($2 * 10)) _
    for _ in $(seq "$tenths"); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    ! kill -0 "$pid" 2>/dev/null
}

window_id() {
    timeout 20 xdotool search --sync --onlyvisible --name '^Zandrel$' 2>/dev/null | head -1
}

# The resident memory of a process in kB.
rss_kb() {
    awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null
}

# Captures a window as a PPM file.
capture() {
    xwd -id "$1" -silent >"$robust_work/capture.xwd" 2>/dev/null &&
        convert "$robust_work/capture.xwd" "$2" 2>/dev/null
}

now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

# check_recording FOLDER WHAT: the folder holds run.gif alone (no temporary beside it), and it
# is a whole GIF: its trailer written, read without a warning.
check_recording() {
    [ "$(ls -A "$1")" = run.gif ] || fail "$2: the recording's folder holds: $(ls -A "$1")"
    [ "$(tail -c 1 "$1/run.gif" | od -An -tx1 | tr -d ' ')" = 3b ] &&
        identify -regard-warnings "$1/run.gif" >/dev/null 2>&1 ||
        fail "$2: the recording is not a whole GIF"
}

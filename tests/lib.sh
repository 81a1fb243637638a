# Shared by every shell test and the benchmark drivers: a scratch folder, failure reports, the
# tools a test needs, virtual X displays, window captures and comparisons, a site server for
# the web page, and the processes the script started, ended by id on the way out.
# Sourced, not run. Set bin (the binary under test) and src (the source folder) first where
# the script has them; test_work_parent puts the scratch folder elsewhere than /tmp.
#
# What a script may use afterwards:
#   test_work              the scratch folder, removed at exit; fail shows its *.txt files
#   HOME                   the test's own, inside it (test_user_home is the user's)
#   track_pid PID          a process to end at exit (so is $app_pid, a child of the script,
#                          while it is set); only while it is still that process
#   on_exit COMMAND        runs COMMAND at exit, before the processes are ended
#   fail TEXT, note TEXT   report and exit 1; a line of the test's findings
#   need_tools TOOL...     exit 77 (skipped) when one is missing, except in CI (a failure)
#   window_module_built    true unless the build has no window module (module_built NAME)
#   x_leak_suppressions    under the sanitizers, what the X and GL libraries keep is theirs
#   xvfb_start [SCREEN [OPTION...]]   a new Xvfb on a free display, its screen WxHxDEPTH
#                          (1280x1024x24 unless given), with the server's options (such as
#                          -extension MIT-SHM), run through the command prefix xvfb_runner (an
#                          array, empty unless set): sets xvfb_display and xvfb_pid
#   start_xvfb [SCREEN]    the same, exported as DISPLAY
#   start_site_server DIR  DIR over HTTP on a free port of 127.0.0.1: site_url, site_pid
#   window_id, capture_window ID OUT.ppm, capture_root OUT.ppm, window_compare ARGS...
#   window_reference DIR q|p [BINARY]   the scripted run's pictures of the window tests' keys
#   check_recording FOLDER WHAT, stop_pid PID [SIGNAL], gone_within PID TENTHS, running PID,
#   rss_kb PID, now_ms

[ -n "${bin:-}" ] && bin=$(realpath "$bin")
# The build's comparison of captures with pictures, beside the binary under test.
[ -n "${bin:-}" ] && window_compare_tool="$(dirname "$bin")/zandrel-window-compare"
[ -n "${src:-}" ] && src=$(realpath "$src")
test_work=$(mktemp -d "${test_work_parent:-/tmp}/zandrel-$(basename "$0" .sh).XXXXXX")
# Tests run side by side: each has a home of its own, so that nothing a tool keeps there (a
# window manager's, a browser's) is shared with another test, and none reaches the desktop's
# runtime folder (a Wayland test makes its own). The user's home stays in test_user_home,
# for the settings of the package clients.
export test_user_home=${test_user_home:-$HOME}
export HOME=$test_work/home
mkdir -m 700 "$HOME"
unset XDG_RUNTIME_DIR
test_pids=()
test_exit_commands=()
test_report=${test_report:-head}  # which end of a *.txt file fail shows: head or tail

on_exit() {
    test_exit_commands+=("$1")
}

# Whether a process is there and not a zombie.
running() {
    local state
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ]
}

# The fields of /proc/PID/stat after the command's name (the state first), or nothing.
stat_fields() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    echo "${stat##*) }"
}

# When a process started (clock ticks after boot): what tells it from a later process that
# was given the same id once it had ended and been reaped.
start_time() {
    # shellcheck disable=SC2046
    set -- $(stat_fields "$1")
    echo "${20:-}"
}

track_pid() {
    local started
    started=$(start_time "$1")
    [ -z "$started" ] || test_pids+=("$1:$started")
}

# Whether an entry of test_pids (PID:START) is still the process it was, or a bare id (such
# as $app_pid) still a child of this script.
still_ours() {
    local pid=${1%%:*}
    if [[ $1 == *:* ]]; then
        [ "$(start_time "$pid")" = "${1#*:}" ]
    else
        # shellcheck disable=SC2046
        set -- $(stat_fields "$pid")
        [ "${2:-}" = "$$" ]
    fi
}

# Ends what the script started: asked first (a stopped one is woken to hear it), killed after
# 2 s; an X server killed outright would leave its lock file behind. An id whose process has
# ended may already belong to someone else's: only what is still ours is signalled.
test_cleanup() {
    local command entry pid any live=() _
    for command in "${test_exit_commands[@]}"; do
        eval "$command" || true
    done
    for entry in "${test_pids[@]}" ${app_pid:-}; do
        pid=${entry%%:*}
        still_ours "$entry" || continue
        if kill -TERM "$pid" 2>/dev/null; then
            kill -CONT "$pid" 2>/dev/null || true
            live+=("$entry")
        fi
    done
    for _ in $(seq 20); do
        any=
        for entry in "${live[@]}"; do
            running "${entry%%:*}" && any=yes
        done
        [ -z "$any" ] && break
        sleep 0.1
    done
    for entry in "${live[@]}"; do
        pid=${entry%%:*}
        still_ours "$entry" && kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$test_work"
}
trap test_cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "FAIL: $*" >&2
    local f
    for f in "$test_work"/*.txt; do
        [ -s "$f" ] || continue
        echo "--- $(basename "$f")" >&2
        if [ "$test_report" = tail ]; then
            tail -20 "$f" >&2
        else
            head -c 2000 "$f" | head -20 >&2
        fi
    done
    exit 1
}

note() {
    echo "$*"
}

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

# module_built window|wayland: whether the build has that window module. CTest says so
# (ZANDREL_WINDOW_MODULE, ZANDREL_WAYLAND_MODULE: ON or OFF); run by hand, a module beside the
# binary does.
module_built() {
    local said
    said=ZANDREL_${1^^}_MODULE
    case ${!said:-} in
        ON) return 0 ;;
        OFF) return 1 ;;
    esac
    [ -f "$(dirname "$bin")/zandrel-$1.so" ]
}
window_module_built() {
    module_built window
}

x_leak_suppressions() {
    printf 'leak:libdbus-1.so\nleak:gl_is_software\n' >"$test_work/lsan.supp"
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
    export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$test_work/lsan.supp:print_suppressions=0"
}

# server_answer FILE PID WHO WHAT: waits up to 10 s for a server just started to write its first
# line (the display, the port) to FILE; fails when it ends first or says nothing.
server_answer() {
    local _
    for _ in $(seq 100); do
        [ -s "$1" ] && return 0
        kill -0 "$2" 2>/dev/null || fail "$3 did not start"
        sleep 0.1
    done
    fail "$3 gave no $4"
}

# -noreset: an X server resets when its last client leaves, and it drops a client that
# connects meanwhile ("cannot open display"), which a test's own tools do all the time.
xvfb_runner=()
xvfb_start() {
    local out="$test_work/display.$RANDOM$RANDOM"
    "${xvfb_runner[@]}" Xvfb -displayfd 3 -noreset -screen 0 "${1:-1280x1024x24}" -nolisten tcp \
        "${@:2}" 3>"$out" \
        2>>"$test_work/xvfb.log" &
    xvfb_pid=$!
    track_pid "$xvfb_pid"
    server_answer "$out" "$xvfb_pid" Xvfb "display number"
    xvfb_display=":$(head -1 "$out")"
}

# The X tests run on X even from a Wayland desktop.
start_xvfb() {
    xvfb_start "$@"
    unset WAYLAND_DISPLAY
    export DISPLAY=$xvfb_display
}

start_site_server() {
    local port="$test_work/site.port.$RANDOM"
    python3 -u -c 'import http.server, functools, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
handler.log_message = lambda *args: None
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print(server.server_address[1], flush=True)
server.serve_forever()' "$1" >"$port" 2>>"$test_work/site_server.txt" &
    site_pid=$!
    track_pid "$site_pid"
    server_answer "$port" "$site_pid" "the site server" port
    site_url="http://127.0.0.1:$(head -1 "$port")/"
}

stop_pid() {
    kill -"${2:-TERM}" "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    return 0
}

# Waits up to the given tenths of a second for a process to end; true when it has.
gone_within() {
    local pid=$1 tenths=$2 _
    for _ in $(seq "$tenths"); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.05
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.05
    done
    ! kill -0 "$pid" 2>/dev/null
}

# openbox on the current display, waited for until it has taken the screen.
start_openbox() {
    openbox >"$test_work/openbox.txt" 2>&1 &
    track_pid $!
    local _
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    fail "openbox did not start"
}

# The id of the window zandrel's process PID has opened, waited for for up to 5 s; empty if none.
window_of_pid() {
    local _ id
    for _ in $(seq 100); do
        id=$(xdotool search --pid "$1" --name '^Zandrel' 2>/dev/null | head -1)
        [ -n "$id" ] && break
        sleep 0.05
    done
    echo "$id"
}

window_id() {
    timeout 20 xdotool search --sync --onlyvisible --name '^Zandrel$' 2>/dev/null | head -1
}

# A window, or the whole screen, as an 8-bit binary PPM.
capture_window() {
    xwd -id "$1" -silent >"$test_work/capture.xwd" 2>/dev/null &&
        convert "$test_work/capture.xwd" "ppm:$2" 2>/dev/null
}
capture_root() {
    xwd -root -silent >"$test_work/capture.xwd" 2>/dev/null &&
        convert "$test_work/capture.xwd" "ppm:$1" 2>/dev/null
}

# Captures against pictures with the window module's own fitting arithmetic
# (tests/tools/window_compare.cpp says how to call it).
window_compare() {
    [ -x "${window_compare_tool:-}" ] || fail "no zandrel-window-compare beside the binary"
    "$window_compare_tool" "$@"
}

# window_reference DIR q|p [BINARY]: the window tests' keys on the scripted keyboard, written
# once for every host's test, run by BINARY (the binary under test unless given) in DIR. The
# title (title.raw); a key, F, then x, taken by the read step once F has finished, and the
# poll that comes while the program idles: F's frames (frames.raw); then Q, the farewell
# (farewell.raw), or P, the frames purple (purple.raw).
window_reference() {
    local dir=$1 key=$2 binary=${3:-$bin} name
    case $key in
        q) name=farewell ;;
        p) name=purple ;;
        *) fail "window_reference: no reference after the key '$key'" ;;
    esac
    printf '%s\n' "wait 1" "snap title.raw" "key space" "wait 1" "key f x" "wait 2" \
        "snap frames.raw" "key $key" "wait 1" "snap $name.raw" >"$dir/reference.script"
    (cd "$dir" && "$binary" --headless --script reference.script >reference.txt 2>&1) ||
        fail "the headless reference run failed: $(head -3 "$dir/reference.txt")"
}

# check_recording FOLDER WHAT: the folder holds run.gif alone (no temporary beside it), and it
# is a whole GIF: its trailer written, read without a warning.
check_recording() {
    [ "$(ls -A "$1")" = run.gif ] || fail "$2: the recording's folder holds: $(ls -A "$1")"
    [ "$(tail -c 1 "$1/run.gif" | od -An -tx1 | tr -d ' ')" = 3b ] &&
        identify -regard-warnings "$1/run.gif" >/dev/null 2>&1 ||
        fail "$2: the recording is not a whole GIF"
}

# The resident memory of a process in kB.
rss_kb() {
    awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null
}

now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

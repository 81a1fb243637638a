# Shared by the Windows tests: the robustness library's scratch folder, failures and X
# display, and wine with a prefix of the test's own: a copy of the one made once (wineboot -i)
# and kept in the Windows build folder. Sourced, not run; the caller sets bin (the Windows
# build folder's zandrel.exe), native (the native build folder) and src first.
source "$src/tests/robust/lib.sh"

need_tools wine wineserver Xvfb xdotool xwd convert python3
windows_build=$(dirname "$bin")
native_bin="$native/zandrel"
[ -x "$native_bin" ] || fail "no native zandrel in $native"
scr="$windows_build/zandrel.scr"
# The prefix the copies come from: the build folder's, also for programs from elsewhere (the
# zip's).
wine_template="${ZANDREL_WINEPREFIX:-$windows_build/wine}"
# The tests' own Windows helpers (zandrel-test-parent.exe): the build folder's, also for
# programs from elsewhere.
test_helpers="${ZANDREL_TEST_HELPERS:-$windows_build}"
export WINEDEBUG=-all
# No .NET or browser engine: the first start would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="

# The kept prefix is made under a lock, so that tests started together make it once; its
# folders of documents lead to the user's own home, as a prefix made by hand would. Each test
# then runs in a copy: its settings, its registry and its wine server are its own.
wine_prefix() {
    (
        flock 9
        if [ ! -f "$wine_template/.zandrel-ready" ]; then
            rm -rf "$wine_template"
            env -u DISPLAY HOME="$test_user_home" WINEPREFIX="$wine_template" wineboot -i \
                >"$wine_template.log" 2>&1 || exit 1
            WINEPREFIX="$wine_template" wineserver -w
            touch "$wine_template/.zandrel-ready"
        fi
    ) 9>"$wine_template.lock" || fail "wineboot -i failed; see $wine_template.log"
    # Beside the kept one, on the same disk (a prefix is some 700 MB, too much for a /tmp in
    # memory), named by the test's process and removed on the way out; one whose test was
    # killed before it could remove it goes here.
    local copy
    for copy in "$wine_template".test.*; do
        [ -d "$copy" ] && ! running "${copy##*.}" && rm -rf "$copy"
    done
    export WINEPREFIX="$wine_template.test.$$"
    on_exit 'rm -rf "$WINEPREFIX"'
    rm -rf "$WINEPREFIX"  # an earlier test's of the same id, which the kernel gave again
    cp -a --reflink=auto "$wine_template" "$WINEPREFIX" ||
        fail "cannot copy the wine prefix $wine_template"
}

# The user's application data folder inside the prefix, as a path here.
appdata_dir() {
    local user
    user=$(id -un)
    echo "$WINEPREFIX/drive_c/users/$user/AppData/Roaming"
}

# Ends this prefix's wine server (and with it every program of the prefix) on the way out.
windows_cleanup() {
    [ -d "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null
    robust_cleanup
}
trap windows_cleanup EXIT

wine_prefix

# The native scripted run's picture of pattern LETTER at each of its first 520 polls, as
# .raw snapshots in DIR: whatever step a saver shows, one of them is it.
reference_steps() {
    local letter=$1 dir=$2 i
    mkdir -p "$dir"
    {
        printf 'wait 1\nkey space %s\n' "$(echo "$letter" | tr A-Z a-z)"
        for i in $(seq 1 520); do printf 'wait 1\nsnap %03d.raw\n' "$i"; done
    } >"$dir/steps.script"
    (cd "$dir" && "$native_bin" --headless --script steps.script 0 >/dev/null 2>&1) ||
        fail "the native reference run of $letter failed"
}

# Captures the screen until it shows one of the steps in DIR (the compare tool's options
# after it), at most ten times; prints the step.
screen_shows_step() {
    local dir=$1 reference attempt
    shift
    for attempt in $(seq 10); do
        xwd -root -silent >"$robust_work/screen.xwd" &&
            convert "$robust_work/screen.xwd" "$robust_work/screen.ppm" ||
            fail "cannot capture the screen"
        for reference in "$dir"/*.raw; do
            if "$native/zandrel-window-compare" "$robust_work/screen.ppm" "$reference" 1 "$@" \
                >/dev/null 2>&1; then
                basename "$reference" .raw
                return 0
            fi
        done
        sleep 0.3
    done
    return 1
}

# Starts zandrel.scr (or the program in saver_program) with the given arguments; sets saver_pid
# once its window is up.
saver_pid=
start_saver() {
    xdotool mousemove 640 512
    wine "${saver_program:-$scr}" "$@" >"$robust_work/saver-out.txt" 2>"$robust_work/saver-err.txt" &
    saver_pid=$!
    track_pid "$saver_pid"
    local wid
    wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Zandrel$' 2>/dev/null | head -1)
    [ -n "$wid" ] || fail "no saver window appeared"
    # Its first pictures, and the mouse where it was at the start.
    sleep 1
    kill -0 "$saver_pid" 2>/dev/null || fail "the saver ended by itself"
}

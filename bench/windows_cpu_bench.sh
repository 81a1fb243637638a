#!/usr/bin/env bash
# The Windows saver's cost under wine beside the Linux saver's: zandrel.scr /s full screen on
# a 1024x768 Xvfb (CPU of the program, the prefix's wineserver and that Xvfb together) and the
# Linux build's saver mode in the root window of another 1024x768 Xvfb (the program and its
# Xvfb), both pattern H with no cycle, sampled over the same seconds.
#
#   bench/windows_cpu_bench.sh ZANDREL WINDOWS_BUILD_DIR [--results FILE]
set -euo pipefail

zandrel=$1
windows_build=$(cd "$2" && pwd)
shift 2
source "$(dirname "$0")/lib.sh"
bench_options "$@"

from=5
to=15
export WINEPREFIX="$windows_build/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/.zandrel-ready" ]; then
    rm -rf "$WINEPREFIX"
    env -u DISPLAY wineboot -i >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.zandrel-ready"
fi
user=$(id -un)
mkdir -p "$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Zandrel"
printf 'pattern=H\r\ncycle=0\r\nsquare-pixels=no\r\n' \
    >"$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Zandrel/settings.txt"

# CPU seconds (user + system) of the processes so far.
cpu_of() {
    local total=0 pid ticks
    for pid in "$@"; do
        ticks=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0)
        total=$((total + ticks))
    done
    bench_calc "$total / $(getconf CLK_TCK)"
}

bench_start_x linux_display 1024x768
linux_x=$xvfb_pid
bench_start_x wine_display 1024x768
wine_x=$xvfb_pid

DISPLAY=$linux_display "$zandrel" --root --pattern H --cycle 0 >/dev/null 2>&1 &
linux_pid=$!
DISPLAY=$wine_display wine "$windows_build/zandrel.scr" /s >/dev/null 2>&1 &
wine_shell=$!
sleep "$from"
# The wine program: the process started here (wine execs its loader in place). The prefix's
# own wineserver: the one working in the server folder named for the prefix's device and
# inode.
wine_pid=$wine_shell
server_dir=server-$(stat -c '%D' "$WINEPREFIX")-$(printf '%x' "$(stat -c '%i' "$WINEPREFIX")")
server_pid=""
for pid in $(pgrep -U "$(id -u)" "^wineserver" || true); do
    [ "$(basename "$(readlink "/proc/$pid/cwd" 2>/dev/null)")" = "$server_dir" ] && server_pid=$pid
done
[ -n "$server_pid" ] || echo "windows bench: the prefix's wineserver was not found" >&2
linux_start=$(cpu_of "$linux_pid" "$linux_x")
wine_start=$(cpu_of "$wine_pid" "$wine_x" $server_pid)
wine_program_start=$(cpu_of "$wine_pid")
server_start=$(cpu_of $server_pid)
linux_program_start=$(cpu_of "$linux_pid")
sleep "$((to - from))"
linux_cpu=$(bench_calc "($(cpu_of "$linux_pid" "$linux_x") - $linux_start) / $((to - from))")
wine_cpu=$(bench_calc "($(cpu_of "$wine_pid" "$wine_x" $server_pid) - $wine_start) / $((to - from))")
wine_program=$(bench_calc "($(cpu_of "$wine_pid") - $wine_program_start) / $((to - from))")
wine_server=$(bench_calc "($(cpu_of $server_pid) - $server_start) / $((to - from))")
linux_program=$(bench_calc "($(cpu_of "$linux_pid") - $linux_program_start) / $((to - from))")
kill "$linux_pid" 2>/dev/null || true
wait "$linux_pid" 2>/dev/null || true
DISPLAY=$wine_display xdotool key x 2>/dev/null || true
sleep 1
kill "$wine_pid" "$wine_shell" 2>/dev/null || true
wait "$wine_shell" 2>/dev/null || true

bench_row "zandrel.scr /s under wine, 1024x768, pattern H, program + wineserver + Xvfb" \
    "$wine_cpu CPU s/s" "$linux_cpu CPU s/s (the Linux saver, --root, program + Xvfb)" \
    "$(bench_ratio "$wine_cpu" "$linux_cpu")" 1.5
bench_note "of the wine figure, the program itself $wine_program, wineserver $wine_server; of the \
Linux figure, the program $linux_program CPU s/s; sampled from ${from} s to ${to} s, side by side"
bench_table "The Windows saver under wine" "$results"

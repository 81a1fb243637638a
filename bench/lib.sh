# Shared by the shell drivers of the benchmark, on top of the tests' tests/lib.sh (the scratch
# folder, Xvfb, the site server, ending what was started): programs started under the launcher,
# keys, and the table rows with their verdicts. Sourced, not run.

source "$(dirname "${BASH_SOURCE[0]}")/../tests/lib.sh"
bench_work=$test_work
bench_rows=""
bench_notes=""
bench_passed=0
bench_missed=0

# The options every driver takes after its own arguments: --results FILE, where its table
# rows go, --long, the full-length run where a driver has one, --before ZANDREL (an older
# build) or --before-site DIR (an older build's page) to run beside today's where a driver
# does, with --before-label TEXT, what its table calls it (the commit). Sets results, long,
# before, before_site and before_label.
bench_options() {
    results=""
    long=""
    before=""
    before_label=""
    before_site=""
    while [ $# -gt 0 ]; do
        case $1 in
            --results) results=${2:?--results needs a file}; shift ;;
            --long) long=yes ;;
            --before) before=${2:?--before needs a zandrel binary}; shift ;;
            --before-label) before_label=${2:?--before-label needs a text}; shift ;;
            --before-site) before_site=${2:?--before-site needs a site folder}; shift ;;
            *) echo "$(basename "$0"): unknown argument '$1'" >&2; exit 2 ;;
        esac
        shift
    done
}

# bench_start_x VAR [WxH]: starts an Xvfb, by default of 1280x1024 (room for the 960x720
# window), and sets VAR to its display, such as :3; its process id is then $xvfb_pid, also
# the last of bench_x_pids (the servers a driver may end early itself).
bench_x_pids=()
bench_start_x() {
    xvfb_start "${2:-1280x1024}x24"
    bench_x_pids+=("$xvfb_pid")
    printf -v "$1" '%s' "$xvfb_display"
}

# bench_launch NAME DISPLAY LAUNCH_OPTIONS... -- PROGRAM ARGS...: runs the program under the
# launcher in the background; the figures go to $bench_work/NAME.out, its own error output to
# NAME.err, the launcher's process id to NAME.launcher.
bench_launch() {
    local name=$1 display=$2
    shift 2
    DISPLAY=$display "$bench_dir/zandrel_launch" --pid-file "$bench_work/$name.pid" "$@" \
        >"$bench_work/$name.out" 2>"$bench_work/$name.err" &
    echo $! >"$bench_work/$name.launcher"
}

# bench_wait NAME: until the launcher of NAME has finished.
bench_wait() {
    wait "$(cat "$bench_work/$1.launcher")" || true
}

# bench_value NAME KEY: a figure the launcher printed, or n/a.
bench_value() {
    local v
    v=$(sed -n "s/^$2=//p" "$bench_work/$1.out" 2>/dev/null | head -n 1)
    echo "${v:-n/a}"
}

# bench_window NAME DISPLAY: the id of NAME's window once it is shown (empty after 20 s).
bench_window() {
    local name=$1 display=$2 tries=0
    while [ ! -s "$bench_work/$name.pid" ]; do
        tries=$((tries + 1))
        [ "$tries" -gt 400 ] && return 0
        sleep 0.05
    done
    DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --pid \
        "$(cat "$bench_work/$name.pid")" 2>/dev/null | head -n 1 || true
}

# bench_takes PROGRAM OPTION: whether the program's --help lists the option, as an older build
# may not. The text is read whole first: grep -q leaving early would fail the pipe.
bench_takes() {
    local help
    help=$("$1" --help 2>/dev/null) || true
    grep -qE -- "(^|[[:space:]])$2([ ,]|\$)" <<<"$help"
}

# bench_key DISPLAY WINDOW KEY...: types the keys into the window.
bench_key() {
    local display=$1 window=$2
    shift 2
    [ -n "$window" ] || return 0
    DISPLAY=$display xdotool windowfocus "$window" key --delay 50 "$@" 2>/dev/null || true
}

# bench_calc EXPRESSION: floating-point arithmetic; n/a when an operand is not a number.
bench_calc() {
    awk "BEGIN { print ($1) }" 2>/dev/null || echo n/a
}

bench_is_number() {
    [[ $1 =~ ^-?[0-9]+([.][0-9]+)?([eE][-+]?[0-9]+)?$ ]]
}

# bench_stats VALUE...: the least and the median of those values that are numbers, as
# "MIN MEDIAN", or "n/a n/a" when none is.
bench_stats() {
    printf '%s\n' "$@" | grep -E '^[0-9.]+$' | sort -g | awk '{ v[NR] = $1 }
        END { if (NR == 0) print "n/a n/a";
              else printf "%s %s\n", v[1],
                  (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# bench_ratio A B: A / B to three places, n/a unless both are numbers and B is not 0.
bench_ratio() {
    if bench_is_number "$1" && bench_is_number "$2" && [ "$(bench_calc "$2 != 0")" = 1 ]; then
        bench_calc "sprintf(\"%.3f\", $1 / $2)"
    else
        echo n/a
    fi
}

# bench_row FIGURE MEASURED BOUND VALUE TARGET [UNIT]: a row of the table; PASS when VALUE is a
# number no larger than TARGET. UNIT follows VALUE and TARGET (default: x, a ratio).
bench_row() {
    local figure=$1 measured=$2 bound=$3 value=$4 target=$5 unit=${6:-x} verdict=MISS
    if bench_is_number "$value" && [ "$(bench_calc "$value <= $target")" = 1 ]; then
        verdict=PASS
        bench_passed=$((bench_passed + 1))
    else
        bench_missed=$((bench_missed + 1))
    fi
    bench_rows+="| $figure | $measured | $bound | $value$unit | <= $target$unit | $verdict |"$'\n'
}

# bench_note TEXT: a line under the table.
bench_note() {
    bench_notes+="- $1"$'\n'
}

# bench_print_table TITLE HEADER ROWS NOTES [TALLY [RESULTS_FILE]]: prints a table, HEADER its
# first line and a rule under each of its columns, then the notes and the tally, and appends it
# to the results file.
bench_print_table() {
    local text
    text=$'\n'"## $1"$'\n\n'"$2"$'\n'"$(sed 's/[^|]\+/---/g' <<<"$2")"$'\n'"$3"
    [ -n "$4" ] && text+=$'\n'"$4"
    if [ -n "${5:-}" ]; then text+=$'\n'"$5"$'\n'; fi
    printf '%s' "$text"
    if [ -n "${6:-}" ]; then printf '%s' "$text" >>"$6"; fi
}

# bench_table TITLE [RESULTS_FILE]: prints the table and appends it to the results file.
bench_table() {
    bench_print_table "$1" "| Figure | Measured | Lower bound | Ratio | Target | |" \
        "$bench_rows" "$bench_notes" "$1: $bench_passed PASS, $bench_missed MISS" "${2:-}"
}

# Before and after: an older build's figures beside today's, for information, with no target
# and no verdict (the rows of bench_row alone are judged).
bench_side_rows=""
bench_side_notes=""

# bench_side_row FIGURE BEFORE AFTER CHANGE: a row; CHANGE is after over before, n/a or a ratio.
bench_side_row() {
    local change=$4
    bench_is_number "$change" && change+=x
    bench_side_rows+="| $1 | $2 | $3 | $change |"$'\n'
}

bench_side_note() {
    bench_side_notes+="- $1"$'\n'
}

# bench_side_table TITLE [RESULTS_FILE]: prints the before and after table and appends it to
# the results file.
bench_side_table() {
    bench_print_table "$1" "| Figure | Before | After | After / before |" "$bench_side_rows" \
        "$bench_side_notes" "" "${2:-}"
}

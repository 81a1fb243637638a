# The harness of the conformance table (keys.table beside this file), shared by every host's
# driver: it reads the table, has the scripted run of the same keys make the references, and
# walks the rows through the driver, checking what follows each row with the build's
# zandrel-conform-check (tests/tools/conform_check.cpp). Sourced, not run, after tests/lib.sh
# (or a library that sources it); conform_native (bin unless set) is the native binary, whose
# scripted run is the reference and beside which the check tool lies.
#
# The driver defines, then calls conform_run:
#   host_name              what the report calls the host
#   host_start             starts the program afresh at conform_speed, ready to be looked at
#   host_key KEY           presses one of the table's keys; where the host cannot give that key
#                          at all, prints the one-line reason and returns 2
#   host_look OUT.ppm      the 320x200 picture shown now, as a binary PPM
#   host_wait_end SECONDS  waits for the program to end by itself: sets host_status and writes
#                          what it printed to $conform_work/output.txt; returns 1 if it did
#                          not end
#   host_stop              ends the program if it still runs
# The last two are defined here for a program that is the script's child, app_pid, with its
# output in $conform_work/output.txt.
# A driver that cannot check the status (the page has none) sets host_status to "none: REASON".
# CONFORM_SESSIONS, a regular expression, runs only the sessions whose names it matches.

conform_table="$src/tests/conform/keys.table"
conform_native=${conform_native:-$bin}
conform_check_tool="$(dirname "$conform_native")/zandrel-conform-check"
conform_work="$test_work/conform"
conform_speed=4
# How long a row's outcome may take to show: S, F and A finish their run first (1.5 s at
# most at this speed), and a loaded machine is slower.
conform_seconds=30
mkdir -p "$conform_work"

row_session=() row_name=() row_keys=() row_expect=()
conform_sessions=()

# The rows of the table, with the session each belongs to.
conform_read_table() {
    local line session="" name keys expect words
    while IFS= read -r line || [ -n "$line" ]; do
        line=${line%%#*}
        [[ $line =~ ^[[:space:]]*$ ]] && continue
        if [[ $line =~ ^session[[:space:]]+([^[:space:]]+)[[:space:]]*$ ]]; then
            session=${BASH_REMATCH[1]}
            [[ $session =~ ${CONFORM_SESSIONS:-.} ]] || session=-
            [ "$session" = - ] || conform_sessions+=("$session")
            continue
        fi
        [[ $line =~ ^([^[:space:]]+)[[:space:]]+(.*[^[:space:]])[[:space:]]+(moves[[:space:]]+[A-Z]|stands[[:space:]]+[0-9]+|still|ended)[[:space:]]*$ ]] ||
            fail "keys.table: a row that cannot be read: $line"
        [ -n "$session" ] || fail "keys.table: a row before the first session: $line"
        [ "$session" = - ] && continue
        name=${BASH_REMATCH[1]} keys=${BASH_REMATCH[2]} expect=${BASH_REMATCH[3]}
        row_session+=("$session") row_name+=("$name") row_keys+=("$keys")
        read -ra words <<<"$expect"
        row_expect+=("${words[*]}")
    done <"$conform_table"
    [ ${#row_name[@]} -gt 0 ] || fail "keys.table holds no rows"
}

# A key of the table as the script's key command names it; nothing for a key that is no key
# of the program.
script_key() {
    case $1 in
        alt+enter) ;;
        *) echo "$1" ;;
    esac
}

host_wait_end() {
    gone_within "$app_pid" $(($1 * 10)) || return 1
    wait "$app_pid"
    host_status=$?
    app_pid=
}

host_stop() {
    [ -n "${app_pid:-}" ] && stop_pid "$app_pid"
    app_pid=
}

# Presses a key of the table through the X server's test extension (the SDL window and wine
# both take keys from X), then leaves the window 0.3 s. é is not on the virtual display's
# keyboard: xdotool binds it to a spare key for the press and unbinds it after, so the press is
# held 0.4 s, or wine, which looks the key's symbol up only when it handles the press, finds
# nothing there.
x_key() {
    local sym hold=12
    case $1 in
        space) sym=space ;;
        enter) sym=Return ;;
        esc) sym=Escape ;;
        f1) sym=F1 ;;
        é) sym=eacute hold=400 ;;
        alt+enter) sym=alt+Return ;;
        [[:upper:]]) sym="shift+${1,,}" ;;
        ?) sym=$1 ;;
        *) echo "no such key in the table: $1"; return 1 ;;
    esac
    xdotool key --delay "$hold" "$sym" || { echo "xdotool key $sym failed"; return 1; }
    sleep 0.3
}

# The scripted run of each session's keys: a snapshot after every row, the run's output and
# status, and the patterns' figures for the checks.
conform_references() {
    [ -x "$conform_check_tool" ] || fail "no zandrel-conform-check beside $conform_native"
    "$conform_check_tool" figures "$conform_work/figures.bin" ||
        fail "the patterns' figures could not be written"
    local session i dir key keys
    for session in "${conform_sessions[@]}"; do
        dir="$conform_work/reference/$session"
        mkdir -p "$dir"
        {
            for i in "${!row_name[@]}"; do
                [ "${row_session[$i]}" = "$session" ] || continue
                keys=()
                if [ "${row_keys[$i]}" != - ]; then
                    for key in ${row_keys[$i]}; do
                        key=$(script_key "$key")
                        [ -n "$key" ] && keys+=("$key")
                    done
                fi
                [ ${#keys[@]} -gt 0 ] && echo "key ${keys[*]}"
                # Long enough for a polling pattern to draw, for S, F and A many runs.
                if [ "${row_expect[$i]}" = ended ]; then
                    echo "wait 1"
                else
                    [ ${#keys[@]} -gt 0 ] && echo "wait 300" || echo "wait 1"
                    echo "snap ${row_name[$i]}.raw"
                fi
            done
        } >"$dir/keys.script"
        (cd "$dir" && "$conform_native" --headless --script keys.script >output.txt 2>error.txt)
        echo $? >"$dir/status"
        [ "$(cat "$dir/status")" = 0 ] && [ "$(cat "$dir/output.txt")" = "Goodbye..." ] ||
            fail "the scripted run of session $session: status $(cat "$dir/status"), output" \
                "'$(head -c 200 "$dir/output.txt")', errors '$(head -c 200 "$dir/error.txt")'"
    done
}

# check_row INDEX: whether what must follow the row's keys follows within conform_seconds;
# when not, returns 1 with the reason in check_said (3: it holds as far as the host can tell,
# and check_said says what it cannot). Run in this shell, not a subshell: the driver waits for
# the program's end here.
check_row() {
    local i=$1 expect=${row_expect[$1]} reference
    reference="$conform_work/reference/${row_session[$1]}/${row_name[$1]}.raw"
    local end=$((SECONDS + conform_seconds)) before="$conform_work/before.ppm"
    local after="$conform_work/after.ppm" _
    check_said=""
    case $expect in
        moves*)
            host_look "$before" || { check_said="cannot look at the picture"; return 1; }
            while [ $SECONDS -lt $end ]; do
                sleep 0.25
                host_look "$after" || { check_said="cannot look at the picture"; return 1; }
                check_said=$("$conform_check_tool" moves "${expect#moves }" "$conform_work/figures.bin" \
                    "$before" "$after" "$reference" 2>&1) && return 0
                mv "$after" "$before"
            done
            ;;
        stands*)
            local ring=${expect#stands } looks
            while [ $SECONDS -lt $end ]; do
                host_look "$after" || { check_said="cannot look at the picture"; return 1; }
                # Once it shows the picture, it must stay: three more looks over 1.5 s.
                looks=0
                while check_said=$("$conform_check_tool" stands "$after" "$reference" "$ring" 2>&1); do
                    looks=$((looks + 1))
                    [ $looks -eq 4 ] && return 0
                    sleep 0.5
                    host_look "$after" || { check_said="cannot look at the picture"; return 1; }
                done
                [ $looks -gt 0 ] && check_said="it showed the picture, then $check_said"
                sleep 0.25
            done
            ;;
        still)
            host_look "$before" || { check_said="cannot look at the picture"; return 1; }
            while [ $SECONDS -lt $end ]; do
                sleep 1
                host_look "$after" || { check_said="cannot look at the picture"; return 1; }
                check_said=$("$conform_check_tool" still "$before" "$after" "$reference" 2>&1) &&
                    return 0
                mv "$after" "$before"
            done
            ;;
        ended)
            host_wait_end 10 || { check_said="the program did not end within 10 s"; return 1; }
            local output
            output=$(od -An -c "$conform_work/output.txt" | tr -s ' \n' ' ')
            [ "$output" = "$(printf 'Goodbye...\n' | od -An -c | tr -s ' \n' ' ')" ] || {
                check_said="the output is '$output', not Goodbye... and a line end"
                return 1
            }
            case $host_status in
                0) return 0 ;;
                none:*) check_said=${host_status#none: }; return 3 ;;
            esac
            check_said="the status is $host_status, not 0"
            return 1
            ;;
    esac
    check_said="${check_said:-nothing changed} (for ${conform_seconds} s)"
    return 1
}

# Walks the table through the driver; a line a row, then the results. Fails when a row fails.
conform_run() {
    conform_read_table
    conform_references
    local session i key reason result failed=0 passed=0 cannot=0 report="$conform_work/report"
    : >"$report"
    for session in "${conform_sessions[@]}"; do
        host_start
        for i in "${!row_name[@]}"; do
            [ "${row_session[$i]}" = "$session" ] || continue
            reason=""
            if [ "${row_keys[$i]}" != - ]; then
                for key in ${row_keys[$i]}; do
                    reason=$(host_key "$key")
                    case $? in
                        0) reason="" ;;
                        2) break ;;
                        *) fail "$(host_name): the key $key could not be sent: $reason" ;;
                    esac
                done
            fi
            if [ -n "$reason" ]; then
                result="cannot: $reason"
                cannot=$((cannot + 1))
            else
                check_row "$i"
                case $? in
                    0) result=pass ;;
                    3) result="pass, but $check_said" ;;
                    *) result="FAIL: $check_said" ;;
                esac
                [[ $result == pass* ]] && passed=$((passed + 1)) || failed=$((failed + 1))
            fi
            printf '%-14s %-12s %-10s %s\n' "${row_name[$i]}" "${row_keys[$i]}" \
                "${row_expect[$i]}" "$result" | tee -a "$report"
        done
        host_stop
    done
    echo "$(host_name): $passed passed, $failed failed, $cannot the host cannot run"
    [ "$failed" -eq 0 ] || fail "$(host_name): $failed of ${#row_name[@]} rows failed"
}

#!/usr/bin/env bash
# Bad command lines.
#
# The program's own number: each argument below runs the same headless script, which lets one
# clock tick less than the expected period pass, then the last tick. Where the auto-cycle must
# stay off both pictures are those of a run without arguments; where it must be on, the first
# still is, and after the last tick a pick has changed the picture (the same pick every time:
# the clock seeds the same sequence). Every run ends with status 0 and says nothing.
#
# The host's options: each bad one must end with status 2 and one line on standard error,
# shorter than 200 bytes, without control characters.
#
# Usage: command_line.sh ZANDREL_BINARY SOURCE_DIR
set -uo pipefail

bin=${1:?usage: command_line.sh ZANDREL_BINARY SOURCE_DIR}
src=${2:?usage: command_line.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/tests/lib.sh"

# Ticks of a period of n seconds, as the periodic event counts them.
ticks_of() {
    echo $((18 * $1 + ($1 + 2) / 5))
}
off_ticks=110000  # more than the longest period, 6001 s (109,218 ticks)

run_script() {
    local ticks=$1 out=$2
    shift 2
    cat >"$test_work/cycle.script" <<EOF
time 12:00:00.00
wait 1
key space
wait 2
tick $((ticks - 1))
wait 3000
snap $out.a.raw
tick 1
wait 3000
snap $out.b.raw
EOF
    (cd "$test_work" && "$bin" --headless --script cycle.script "$@" >"$test_work/stdout.txt" \
        2>"$test_work/stderr.txt")
}

run_script "$off_ticks" base || fail "the run without arguments failed"

picked=
# check NAME SECONDS|off ARGUMENTS...
check() {
    local name=$1 expect=$2
    shift 2
    local ticks=$off_ticks
    [ "$expect" != off ] && ticks=$(ticks_of "$expect")
    run_script "$ticks" case "$@"
    local status=$?
    [ "$status" -eq 0 ] || fail "$name: status $status"
    [ -s "$test_work/stderr.txt" ] && fail "$name: reported $(head -c 300 "$test_work/stderr.txt")"
    [ -s "$test_work/stdout.txt" ] && fail "$name: printed $(head -c 300 "$test_work/stdout.txt")"
    cmp -s "$test_work/case.a.raw" "$test_work/base.a.raw" ||
        fail "$name: the picture changed before $ticks ticks had passed"
    if [ "$expect" = off ]; then
        cmp -s "$test_work/case.b.raw" "$test_work/base.b.raw" ||
            fail "$name: the auto-cycle is on; it must stay off"
        note "$name: off"
        return
    fi
    cmp -s "$test_work/case.b.raw" "$test_work/base.b.raw" &&
        fail "$name: no pick after $ticks ticks; the auto-cycle must be on every $expect s"
    if [ -z "$picked" ]; then
        cp "$test_work/case.b.raw" "$test_work/picked.raw"
        picked=1
    fi
    cmp -s "$test_work/case.b.raw" "$test_work/picked.raw" ||
        fail "$name: the pick drew something else than the first pick"
    note "$name: on, every $expect s"
}

check "1e400" off 1e400
check "-0" off -- -0
check "&HFFFFFFFF" off '&HFFFFFFFF'
check "&HFFFF (-1)" off '&HFFFF'
check "6000.5 (half to even)" 6000 6000.5
check "6000.7" 6001 6000.7
check "6001" off 6001
check "1D2" 100 1D2
check "'  12  ab'" 12 '  12  ab'
check "0.5" off 0.5
check "0.6" 1 0.6
check "2.5" 2 2.5
check "5 then letters" 5 5xyz
check "nan" off nan
check "a sign alone" off -- -
# The named option, as in the window.
check "--cycle 5" 5 --cycle 5
check "--cycle=6000.7" 6001 --cycle=6000.7
check "--cycle 0" off --cycle 0

# Every byte but NUL: the CR (13) ends the command tail, so only bytes 1 to 12 are read.
every_byte=$(python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(1, 256)))')
check "every byte" off "$every_byte"
check "4, then every byte" 4 "4$every_byte"
check "every byte, from 255 down" off "$(python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(255, 0, -1)))')"

# A megabyte in eight words (one word may hold 128 kB at most); words are joined by blanks,
# which a number may hold.
words() {
    python3 -c 'import sys
fill, first, last = sys.argv[1], sys.argv[2], sys.argv[3]
words = [fill * 131000 for _ in range(8)]
words[0] = first + words[0][len(first):]
words[-1] = words[-1][:len(words[-1]) - len(last)] + last
sys.stdout.write("\0".join(words))' "$@"
}
mapfile -d '' -t mb_letters < <(words a 5 a)
check "5 and a megabyte of letters" 5 "${mb_letters[@]}"
mapfile -d '' -t mb_zeros < <(words 0 0 7)
check "a megabyte of zeros, then 7" 7 "${mb_zeros[@]}"
mapfile -d '' -t mb_nines < <(words 9 9 9)
check "a megabyte of nines" off "${mb_nines[@]}"
mapfile -d '' -t mb_blanks < <(words ' ' ' ' 3)
check "a megabyte of blanks, then 3" 3 "${mb_blanks[@]}"

# The host's options.
mkdir -p "$test_work/folder"
bad_option() {
    local name=$1
    shift
    (cd "$test_work" && "$bin" "$@" >"$test_work/stdout.txt" 2>"$test_work/stderr.txt")
    local status=$?
    [ "$status" -eq 2 ] || fail "$name: status $status, not 2"
    local lines bytes
    lines=$(wc -l <"$test_work/stderr.txt")
    bytes=$(wc -c <"$test_work/stderr.txt")
    [ "$lines" -eq 1 ] && [ "$bytes" -lt 200 ] ||
        fail "$name: $lines lines, $bytes bytes on standard error"
    LC_ALL=C grep -q '[[:cntrl:]]' <(tr -d '\n' <"$test_work/stderr.txt") &&
        fail "$name: control characters on standard error"
    [ -s "$test_work/stdout.txt" ] && fail "$name: printed something"
    note "$name: $(cat "$test_work/stderr.txt")"
}
huge=$(printf 'x%.0s' $(seq 100000))
bad_option "--speed without a number" --speed
bad_option "--speed 1e400" --speed 1e400
bad_option "--speed nan" --speed nan
bad_option "--speed 0.05" --speed 0.05
bad_option "--speed 101" --speed 101
bad_option "--speed above the pace that does not flash" --speed 7
bad_option "--unpaced without --allow-flashing" --unpaced
bad_option "--speed and an empty word" --speed ''
bad_option "--speed and escapes" --speed $'\e[2J\e]0;title\a'
bad_option "an unknown option" --frobnicate
bad_option "a huge option" "--$huge"
bad_option "an option with escapes" $'--\e[31mred'
bad_option "--headless alone" --headless
bad_option "--script without --headless" --script x.script
bad_option "--headless --script of nothing" --headless --script "$test_work/missing.script"
bad_option "--headless --script of a folder" --headless --script "$test_work/folder"
bad_option "--draw of nothing" --draw "$test_work/missing.draw"
bad_option "--draw of a folder" --draw "$test_work/folder"
bad_option "--draw without a file" --draw

# Files of random bytes and of one huge line: the script is refused before the run with at
# most 21 short lines; the console reports line by line and goes on. No reason is long or
# holds control characters.
head -c 200000 /dev/urandom >"$test_work/random.bin"
python3 -c 'print("wait " + "7" * 1000000); print("key " + "x" * 1000000)' >"$test_work/huge.txt"
bad_file() {
    local name=$1 want=$2 most=$3
    shift 3
    (cd "$test_work" && "$bin" "$@" >"$test_work/stdout.txt" 2>"$test_work/stderr.txt")
    local status=$?
    [ "$status" -eq "$want" ] || fail "$name: status $status, not $want"
    local lines longest
    lines=$(wc -l <"$test_work/stderr.txt")
    longest=$(awk '{ if (length($0) > n) n = length($0) } END { print n + 0 }' "$test_work/stderr.txt")
    [ "$lines" -ge 1 ] && [ "$lines" -le "$most" ] || fail "$name: $lines lines of reasons"
    [ "$longest" -lt 300 ] || fail "$name: a reason of $longest bytes"
    LC_ALL=C grep -q '[[:cntrl:]]' <(tr -d '\n' <"$test_work/stderr.txt") &&
        fail "$name: control characters on standard error"
    note "$name: status $status, $lines lines, the longest $longest bytes"
}
bad_file "a script of random bytes" 2 21 --headless --script random.bin
bad_file "a script of huge lines" 2 2 --headless --script huge.txt
bad_file "a drawing of random bytes" 0 100000 --draw random.bin
bad_file "a drawing of huge lines" 0 2 --draw huge.txt
note "command lines passed"

#!/usr/bin/env bash
# The conformance table's "moves X" check tells the patterns apart: each pattern recorded by
# the scripted run while it draws (after the title and a little of H, as a host shows it), and
# of every pair of frames a tenth of the recording apart, the check takes some as the pattern's
# own and none as any other pattern's; a pair that shows nothing of a pattern (C's largest
# circles, off the screen) may be no one's.
# Usage: check.sh ZANDREL_BINARY SOURCE_DIR
set -uo pipefail
bin=${1:?usage: check.sh ZANDREL_BINARY SOURCE_DIR}
src=${2:?usage: check.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/tests/lib.sh"
source "$src/tests/conform/lib.sh"

need_tools convert
"$conform_check_tool" figures "$conform_work/figures.bin" || fail "the figures were not written"
letters=HVBSCEFA
for ((p = 0; p < ${#letters}; p++)); do
    letter=${letters:p:1}
    dir="$conform_work/$letter"
    mkdir -p "$dir"
    # Two of S's, F's and A's runs take a poll each; H, V, B, C and E poll at every step.
    case $letter in
        [SFA]) polls=2 ;;
        *) polls=400 ;;
    esac
    printf '%s\n' "wait 1" "key space" "wait 40" "key ${letter,,}" "wait 1" "record run.gif" \
        "wait $polls" "record stop" "snap palette.raw" >"$dir/run.script"
    (cd "$dir" && "$bin" --headless --script run.script >run.txt 2>&1) ||
        fail "the scripted run of $letter failed: $(head -3 "$dir/run.txt")"
    convert "$dir/run.gif" -coalesce "ppm:$dir/frame%04d.ppm" 2>"$dir/convert.txt" ||
        fail "cannot read the recording of $letter: $(head -3 "$dir/convert.txt")"
    frames=("$dir"/frame*.ppm)
    step=$((${#frames[@]} / 10))
    [ "$step" -ge 1 ] || fail "the recording of $letter has only ${#frames[@]} frames"
    own=0
    for ((i = 0; i + step < ${#frames[@]}; i += step)); do
        for ((q = 0; q < ${#letters}; q++)); do
            other=${letters:q:1}
            "$conform_check_tool" moves "$other" "$conform_work/figures.bin" "${frames[i]}" \
                "${frames[i + step]}" "$dir/palette.raw" >"$dir/said.txt" 2>&1 || continue
            [ "$other" = "$letter" ] ||
                fail "frames $i and $((i + step)) of $letter pass as $other's: $(cat "$dir/said.txt")"
            own=$((own + 1))
        done
    done
    [ "$own" -gt 0 ] || fail "no pair of $letter's frames passes as $letter's"
    note "$letter: $own of $(((${#frames[@]} - 1) / step)) pairs of frames are $letter's, none another's"
done
echo "the moves check tells the eight patterns apart"

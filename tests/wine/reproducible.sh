#!/usr/bin/env bash
# Two clean builds of one commit make the same Windows zip, byte for byte: ./scripts/package
# windows twice, side by side, each from nothing (the libraries' sources fetched and built,
# the icon drawn) in a folder of another name. Where the zips differ, the entries that differ
# are named.
# Usage: reproducible.sh SOURCE_DIR SCRATCH_PARENT
set -uo pipefail
src=${1:?usage: reproducible.sh SOURCE_DIR SCRATCH_PARENT}
test_work_parent=${2:?}
source "$src/tests/lib.sh"
need_tools unzip cmp x86_64-w64-mingw32-g++-posix
work=$test_work

# Each with a share of the machine, as the other tests run beside this one.
for build in first second-build; do
    CMAKE_BUILD_PARALLEL_LEVEL=3 "$src/scripts/package" windows "$work/$build" \
        -DZANDREL_WERROR=ON >"$work/$build.zip-name" 2>"$work/$build.log" &
    track_pid $!
done
wait || true
for build in first second-build; do
    [ -f "$(cat "$work/$build.zip-name")" ] ||
        fail "the $build build failed: $(tail -5 "$work/$build.log")"
done
one=$(cat "$work/first.zip-name")
two=$(cat "$work/second-build.zip-name")
if ! cmp -s "$one" "$two"; then
    mkdir -p "$work/one" "$work/two"
    unzip -q "$one" -d "$work/one" && unzip -q "$two" -d "$work/two" ||
        fail "the zips differ, and cannot be unpacked"
    differ=$(cd "$work/one" && find . -type f | while read -r f; do
        cmp -s "$f" "$work/two/$f" || echo "${f#./} ($(cmp "$f" "$work/two/$f" | head -1))"
    done)
    fail "two builds of one commit give other zips; the entries that differ: ${differ:-none, only the fields of the zip itself}"
fi
echo "two clean builds give the same zip: $(basename "$one"), $(stat -c %s "$one") bytes"

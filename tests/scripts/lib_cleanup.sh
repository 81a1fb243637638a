#!/usr/bin/env bash
# The shared library's way out ends what the script started and nothing else: a process it
# tracks, and its own child in app_pid, are ended; a process with an id it once knew but
# another start time (an id the kernel gave again after the first process ended), and an
# app_pid that is not its child, are left alone.
# Usage: lib_cleanup.sh ZANDREL_BINARY SOURCE_DIR
set -uo pipefail

src=${2:?usage: lib_cleanup.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/tests/lib.sh"

# Someone else's process, as far as the inner script can tell; this script ends it itself.
sleep 60 &
other=$!
track_pid "$other"

cat >"$test_work/inner.sh" <<'INNER'
src=$1 other=$2
source "$src/tests/lib.sh"
sleep 60 &
track_pid $!
echo "tracked $!"
sleep 60 &
app_pid=$!
echo "child $app_pid"
# The other process's id, as if the kernel had given it again after a process of ours ended.
test_pids+=("$other:1")
INNER
bash "$test_work/inner.sh" "$src" "$other" >"$test_work/inner.txt" 2>&1 &
inner=$!
track_pid "$inner"
gone_within "$inner" 100 || fail "the inner script did not end"
tracked=$(sed -n 's/^tracked //p' "$test_work/inner.txt")
child=$(sed -n 's/^child //p' "$test_work/inner.txt")
[ -n "$tracked" ] && [ -n "$child" ] || fail "the inner script said: $(cat "$test_work/inner.txt")"
running "$tracked" && fail "a tracked process outlived the script that started it"
running "$child" && fail "the script's own child in app_pid outlived it"
running "$other" || fail "a process with an id the script once knew, but started later, was ended"

# A bare app_pid that is not the script's child is not ended either.
cat >"$test_work/inner2.sh" <<'INNER'
source "$1/tests/lib.sh"
app_pid=$2
INNER
bash "$test_work/inner2.sh" "$src" "$other" >"$test_work/inner2.txt" 2>&1
running "$other" || fail "an app_pid that was not the script's child was ended"
note "tracked and own processes ended; an id given again and another's child left alone"

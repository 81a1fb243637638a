# The shared shell library is tests/lib.sh now. This keeps the old names working for scripts
# written against them on branches of the same time; new scripts source tests/lib.sh.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
robust_work=$test_work
declare -n robust_pids=test_pids
robust_cleanup() { test_cleanup; }
robust_window_env() { x_leak_suppressions; }
wait_gone() { gone_within "$1" $(($2 * 10)); }
capture() { capture_window "$@"; }

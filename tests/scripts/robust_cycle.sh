#!/usr/bin/env bash
# A short version of the long runs with the auto-cycle (tests/robust/long_run.sh), seconds rather than minutes.
# Usage: robust_cycle.sh ZANDREL_BINARY SOURCE_DIR
exec bash "${2:?usage: robust_cycle.sh ZANDREL_BINARY SOURCE_DIR}/tests/robust/long_run.sh" "$1" "$2" short

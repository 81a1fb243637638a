#!/usr/bin/env bash
# Death by the stop signal after cleanup, in every mode (tests/robust/signals.sh): seconds.
# Usage: robust_signals.sh ZANDREL_BINARY SOURCE_DIR
exec bash "${2:?usage: robust_signals.sh ZANDREL_BINARY SOURCE_DIR}/tests/robust/signals.sh" "$1" "$2"

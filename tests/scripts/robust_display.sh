#!/usr/bin/env bash
# A short version of the lost display (tests/robust/lost_display.sh), seconds rather than minutes.
# Usage: robust_display.sh ZANDREL_BINARY SOURCE_DIR
exec bash "${2:?usage: robust_display.sh ZANDREL_BINARY SOURCE_DIR}/tests/robust/lost_display.sh" "$1" "$2" short

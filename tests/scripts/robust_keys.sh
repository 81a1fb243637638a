#!/usr/bin/env bash
# A short version of the key flood (tests/robust/key_flood.sh), seconds rather than minutes.
# Usage: robust_keys.sh ZANDREL_BINARY SOURCE_DIR
exec bash "${2:?usage: robust_keys.sh ZANDREL_BINARY SOURCE_DIR}/tests/robust/key_flood.sh" "$1" "$2" short

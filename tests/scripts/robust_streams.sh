#!/usr/bin/env bash
# Standard output that cannot be written, and closed descriptors at start
# (tests/robust/streams.sh): it takes seconds.
# Usage: robust_streams.sh ZANDREL_BINARY SOURCE_DIR
exec bash "${2:?usage: robust_streams.sh ZANDREL_BINARY SOURCE_DIR}/tests/robust/streams.sh" "$1" "$2"

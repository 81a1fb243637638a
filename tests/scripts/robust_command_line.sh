#!/usr/bin/env bash
# Bad command lines and bad files (tests/robust/command_line.sh), in full: it takes seconds.
# Usage: robust_command_line.sh ZANDREL_BINARY SOURCE_DIR
exec bash "${2:?usage: robust_command_line.sh ZANDREL_BINARY SOURCE_DIR}/tests/robust/command_line.sh" "$1" "$2"

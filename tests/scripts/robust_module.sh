#!/usr/bin/env bash
# A missing or broken window module (tests/robust/module.sh): it takes a second.
# Usage: robust_module.sh ZANDREL_BINARY SOURCE_DIR
exec bash "${2:?usage: robust_module.sh ZANDREL_BINARY SOURCE_DIR}/tests/robust/module.sh" "$1" "$2"

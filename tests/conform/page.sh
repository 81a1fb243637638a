#!/usr/bin/env bash
# The conformance table (keys.table) through the page in Debian's chromium, driven by
# playwright-core (page.js beside this file): keys pressed on the page's keyboard, the picture
# the page puts read from the page itself, the end read from its text screen. The page has no
# exit status: its ended rows check the text alone and say so.
# Usage: page.sh ZANDREL_BINARY SOURCE_DIR. Exit 77 (skipped) where emscripten or chromium is
# missing, except in CI.
set -uo pipefail
bin=${1:?usage: page.sh ZANDREL_BINARY SOURCE_DIR}
src=${2:?usage: page.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/scripts/common.sh"
test_report=tail  # the build's and the browser's last lines say what went wrong
source "$src/tests/lib.sh"
source "$src/tests/conform/lib.sh"

need_tools emcmake node npm chromium python3
# The page beside the native build, and playwright-core beside it, as the web test has them.
web_build="$(dirname "$bin")/web"
(zandrel_web_build "$web_build") >"$test_work/build.txt" 2>&1 || fail "the WebAssembly build failed"
zandrel_playwright "$(dirname "$bin")/web-node" >"$test_work/npm.txt" 2>&1 ||
    fail "cannot install playwright-core from npm"
start_site_server "$web_build/site"

coproc page { node "$src/tests/conform/page.js" "$(dirname "$bin")/web-node/node_modules" \
    "$site_url" 2>"$test_work/page.txt"; }
track_pid "$page_PID"

# page COMMAND...: the answer of the page's driver, true when it is not an error.
page_answer=
page() {
    echo "$*" >&"${page[1]}" || fail "the page's driver has gone: $(tail -3 "$test_work/page.txt")"
    read -r -t 60 page_answer <&"${page[0]}" ||
        fail "the page's driver did not answer '$*': $(tail -3 "$test_work/page.txt")"
    [[ $page_answer != error:* ]]
}

host_name() {
    echo "the page in chromium"
}

host_start() {
    page start "--speed+$conform_speed" || fail "the page did not start: $page_answer"
}

host_key() {
    page key "$1" || { echo "$page_answer"; return 1; }
    sleep 0.3
}

host_look() {
    page look "$1"
}

host_wait_end() {
    local _
    for _ in $(seq $(($1 * 10))); do
        page text || return 1
        if [[ $page_answer == *'"canvas":false'* ]]; then
            python3 -c 'import json, sys; sys.stdout.write(json.loads(sys.argv[1])["text"])' \
                "$page_answer" >"$conform_work/output.txt"
            host_status="none: the page has no exit status; its text screen shows the output"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

host_stop() {
    :
}

conform_run

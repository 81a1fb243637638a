#!/usr/bin/env bash
# The mirrors the Windows libraries' sources are fetched from are the machine's own: for each
# set of apt sources in the table below (a one-line sources.list, .list parts, deb822
# .sources), the deb-src lines made of them, for the suite, its -updates and -security and
# the main component only, each once, their options and keys kept, comments and disabled
# entries left out. apt-config is pointed at each case's files with APT_CONFIG.
# Usage: apt_sources.sh ZANDREL_BINARY SOURCE_DIR
set -uo pipefail
src=${2:?usage: apt_sources.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/tests/lib.sh"
need_tools apt-config
work=$test_work
source "$src/scripts/common.sh"

# CASE: the files of $work/CASE (list, and parts/*) as the machine's sources; prints the lines.
lines_of() {
    local dir=$work/$1
    printf 'Dir::Etc::sourcelist "%s/list";\nDir::Etc::sourceparts "%s/parts/";\n' \
        "$dir" "$dir" >"$dir/apt.conf"
    (APT_CONFIG=$dir/apt.conf zandrel_debian_source_lines bookworm)
}
# CASE EXPECTED: the lines are EXPECTED, in that order.
expect() {
    local got
    got=$(lines_of "$1")
    [ "$got" = "$2" ] || fail "$1: the source lines are
$got
not
$2"
}
mkdir -p "$work"/{one-line,deb822,both,none}/parts

cat >"$work/one-line/list" <<'EOF'
# the machine's mirror, behind its options
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror.example/debian bookworm main contrib
deb http://mirror.example/debian bookworm-updates main
deb http://security.example/debian-security bookworm-security main non-free-firmware
deb-src http://mirror.example/debian bookworm main
deb http://mirror.example/debian trixie main
deb http://mirror.example/debian bookworm-backports main
deb http://other.example/debian bookworm contrib non-free
#deb http://commented.example/debian bookworm main
deb http://mirror.example/debian bookworm main # a second time
EOF
expect one-line "deb-src [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror.example/debian bookworm main
deb-src http://mirror.example/debian bookworm-updates main
deb-src http://security.example/debian-security bookworm-security main
deb-src http://mirror.example/debian bookworm main"

cat >"$work/deb822/parts/debian.sources" <<'EOF'
# As Debian 12 writes it.
Types: deb
URIs: http://mirror.example/debian http://second.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://security.example/debian-security
Suites: bookworm-security
Components: main non-free-firmware
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://disabled.example/debian
Suites: bookworm
Components: main
Enabled: no

Types: deb-src
URIs: http://sources-only.example/debian
Suites: bookworm
Components: main

Types: deb
URIs: http://contrib.example/debian
Suites: bookworm
Components: contrib
EOF
expect deb822 "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror.example/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://second.example/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror.example/debian bookworm-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://second.example/debian bookworm-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://security.example/debian-security bookworm-security main
deb-src http://sources-only.example/debian bookworm main"

# A sources.list, a .list part and a .sources part together; the mirror named in two of them
# once.
echo 'deb http://mirror.example/debian bookworm main' >"$work/both/list"
echo 'deb http://mirror.example/debian bookworm main' >"$work/both/parts/again.list"
printf 'Types: deb\nURIs: http://proxy.example/debian\nSuites: bookworm-updates\nComponents: main\n' \
    >"$work/both/parts/proxy.sources"
expect both "deb-src http://mirror.example/debian bookworm main
deb-src http://proxy.example/debian bookworm-updates main"

# No Debian archive of the suite's main component: nothing, for the build to refuse.
echo 'deb http://mirror.example/debian trixie main' >"$work/none/list"
expect none ""
echo "the Windows libraries' sources come from the machine's own mirrors"

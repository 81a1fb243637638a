#!/usr/bin/env bash
# What a newcomer reads from the scripts of scripts/, run in a copy of them with a fake apt,
# dpkg, cmake and cpack (nothing is installed or built; the tour runs the build's binary):
#   1. a missing package as root is one line naming it and its log, apt's output in the log;
#      not as root, the one line to type: with sudo where it is installed, else through su;
#   2. ./scripts/run's build is one line naming its log, and nothing when there is nothing
#      to build; without a display the tour's notes stand before and after its Goodbye...,
#      and arguments it cannot take are named in the user's terms (never --headless);
#   3. ./scripts/web PORT serves there; a bad port, or one taken, says so and what to do;
#   4. ./scripts/package says how to install and remove the package, as the user types it;
#   5. what the README's examples write in the checkout is ignored by git.
# Usage: commands.sh ZANDREL_BINARY SOURCE_DIR
set -uo pipefail

bin=${1:?usage: commands.sh ZANDREL_BINARY SOURCE_DIR}
src=${2:?usage: commands.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/tests/lib.sh"
need_tools python3
work=$test_work

# The copy, and a PATH of the real tools the scripts use and the fakes.
root=$work/root
mkdir -p "$root/scripts" "$root/examples" "$work/tools" "$work/fakes" "$work/with-sudo"
cp "$src"/scripts/{common.sh,run,web,package} "$root/scripts/"
cp "$src/examples/tour.script" "$root/examples/"
for tool in bash env grep sed tail head mkdir ln cat dirname ls tr rm touch seq; do
    ln -s "$(command -v "$tool")" "$work/tools/$tool"
done
# The interpreter itself: the python3 on PATH may be a wrapper that needs the rest of PATH.
ln -s "$(python3 -c 'import sys; print(sys.executable)')" "$work/tools/python3"
# Installed: every package unless FAKE_MISSING names it.
cat >"$work/fakes/dpkg-query" <<'SH'
#!/bin/sh
for p; do :; done
case " ${FAKE_MISSING:-} " in *" $p "*) exit 1 ;; esac
echo 'install ok installed'
SH
cat >"$work/fakes/apt-get" <<'SH'
#!/bin/sh
echo "apt-get $*" >>"$FAKE_CALLS"
seq 1 500 | sed 's/^/Setting up package /'
exit "${FAKE_APT_STATUS:-0}"
SH
cat >"$work/fakes/id" <<'SH'
#!/bin/sh
echo "${FAKE_UID:-0}"
SH
echo '#!/bin/sh' >"$work/with-sudo/sudo"
# cmake: configures, builds (the binary under test stands in for the build) and dry-runs.
cat >"$work/fakes/cmake" <<SH
#!/bin/sh
echo "cmake \$*" >>"\$FAKE_CALLS"
if [ "\$1" = -S ]; then
    mkdir -p "\$4" && echo '-- Configuring done'
elif [ "\$1 \$3 \$4" = "--build -- -n" ]; then
    [ -e "\$2/zandrel" ] && echo 'ninja: no work to do.' || echo '[1/9] Building'
else
    seq 1 300 | sed 's/^/[1\/300] Building CXX object /'
    ln -sf "$bin" "\$2/zandrel"
    case \$2 in *build-web) mkdir -p "\$2/site" && echo page >"\$2/site/index.html" ;; esac
fi
SH
cat >"$work/fakes/emcmake" <<'SH'
#!/bin/sh
exec "$@"
SH
cat >"$work/fakes/dpkg-buildflags" <<'SH'
#!/bin/sh
echo -O2
SH
cat >"$work/fakes/cpack" <<'SH'
#!/bin/sh
mkdir -p package && echo deb >package/zandrel_1.1.0_amd64.deb
SH
chmod +x "$work"/fakes/* "$work/with-sudo/sudo"
export FAKE_CALLS=$work/calls.txt
run_as() {  # UID SUDO(yes/no) COMMAND...: in the copy, from its root, with no display
    local uid=$1 sudo=$2
    shift 2
    local path=$work/fakes:$work/tools
    [ "$sudo" = yes ] && path=$work/with-sudo:$path
    (cd "$root" && exec env -u DISPLAY -u WAYLAND_DISPLAY FAKE_UID="$uid" PATH="$path" "$@")
}
need_packages() {  # UID SUDO: the run's packages with two of them missing
    run_as "$1" "$2" bash -c 'source scripts/common.sh && zandrel_need_packages g++ cmake x11-utils'
}

# 1. Packages.
export FAKE_MISSING="cmake x11-utils"
need_packages 0 no >"$work/out.txt" 2>"$work/err.txt" || fail "installing as root failed"
[ "$(cat "$work/err.txt")" = "Installing cmake x11-utils (log: build/packages.log)" ] ||
    fail "installing as root printed: $(head -n 3 "$work/err.txt")"
[ -s "$work/out.txt" ] && fail "installing printed on standard output"
grep -q 'Setting up package 500' "$root/build/packages.log" || fail "apt's output is not in the log"
grep -q 'apt-get install .* cmake x11-utils' "$FAKE_CALLS" || fail "apt-get was not asked for both"
FAKE_APT_STATUS=100 need_packages 0 no 2>"$work/err.txt" && fail "a failed apt-get went on"
[ "$(sed -n 2p "$work/err.txt")" = "Installing the packages failed; the end of build/packages.log:" ] &&
    [ "$(tail -n 1 "$work/err.txt")" = "Setting up package 500" ] ||
    fail "a failed apt-get printed: $(head -n 3 "$work/err.txt")"
rm -f "$FAKE_CALLS"
while IFS='|' read -r sudo expected; do
    need_packages 1000 "$sudo" 2>"$work/err.txt" && fail "not root, it went on"
    [ "$(sed -n 2p "$work/err.txt")" = "  $expected" ] ||
        fail "not root, sudo $sudo: the line to type is '$(sed -n 2p "$work/err.txt")', not '$expected'"
done <<'CASES'
yes|sudo apt-get install -y cmake x11-utils
no|su -c 'apt-get install -y cmake x11-utils'
CASES
[ -e "$FAKE_CALLS" ] && fail "not root, apt-get was run"
FAKE_MISSING="" need_packages 1000 no >"$work/out.txt" 2>&1 || fail "with nothing missing it stopped"
[ -s "$work/out.txt" ] && fail "with nothing missing it printed: $(cat "$work/out.txt")"
unset FAKE_MISSING

# 2. ./scripts/run: the first run builds, the next has nothing to build; a run with each kind
# of argument. Standard output and error together, in the order a terminal shows them.
tour_notes() {  # the notes, then Goodbye... and the closing one
    printf '%s\n' "No display here: running the scripted tour instead (examples/tour.script)$1." \
        "Goodbye..." \
        "The tour is over; a picture of every pattern is in out/: a.png b.png c.png e.png f.png goodbye.png h.png p.png s.png title.png v.png"
}
while IFS='|' read -r what args status expected; do
    # shellcheck disable=SC2086
    run_as 0 no ./scripts/run $args >"$work/run.txt" 2>&1
    got=$?
    [ "$got" -eq "$status" ] || fail "$what: status $got, not $status"
    [ "$(cat "$work/run.txt")" = "$(eval "$expected")" ] ||
        fail "$what printed:
$(cat "$work/run.txt")"
    grep -q -- '--headless' "$work/run.txt" && fail "$what: the output names --headless"
done <<'CASES'
the first run||0|echo "Building zandrel in build/ (log: build/build.log)"; tour_notes ""
the next run||0|tour_notes ""
SECONDS|5|0|tour_notes ""
--speed|--speed 2|0|tour_notes ", without your arguments: it takes only SECONDS, --cycle and --pattern, not --speed"
--root after --cycle|--cycle 5 --root|0|tour_notes ", without your arguments: it takes only SECONDS, --cycle and --pattern, not --root"
a misspelt option|--spede 2|2|echo "zandrel: unknown option '--spede' (see --help)"
CASES
grep -q 'Building CXX object' "$root/build/build.log" || fail "the build's output is not in its log"

# 3. ./scripts/web PORT.
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
for port in abc 0 70000 8000x; do
    run_as 0 no ./scripts/web "$port" >/dev/null 2>"$work/err.txt" && fail "port $port was taken"
    grep -q "scripts/web: .*$port" "$work/err.txt" || fail "port $port: $(cat "$work/err.txt")"
done
port=$(free_port)
python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(); time.sleep(30)' "$port" &
holder=$!
track_pid "$holder"
for _ in $(seq 50); do
    python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])))' \
        "$port" 2>/dev/null && break
    sleep 0.1
done
run_as 0 no ./scripts/web "$port" >/dev/null 2>"$work/err.txt" && fail "a taken port was served"
grep -qF "cannot serve on 127.0.0.1:$port: Address already in use; another port: ./scripts/web PORT" \
    "$work/err.txt" || fail "a taken port: $(cat "$work/err.txt")"
kill "$holder"
port=$(free_port)
# Started as the user starts it, so that the server is this process, ended by its id.
(cd "$root" && exec env -u DISPLAY -u WAYLAND_DISPLAY FAKE_UID=0 PATH="$work/fakes:$work/tools" \
    ./scripts/web "$port" >"$work/web.txt" 2>&1) &
server=$!
track_pid "$server"
page=
for _ in $(seq 100); do
    page=$(python3 -c 'import sys, urllib.request
print(urllib.request.urlopen("http://127.0.0.1:%s/index.html" % sys.argv[1]).read().decode())' \
        "$port" 2>/dev/null) && break
    sleep 0.1
done
[ "$page" = page ] || fail "./scripts/web $port served no page: $(cat "$work/web.txt")"
grep -qF "Serving it on http://127.0.0.1:$port/" "$work/web.txt" || fail "it did not say where it serves"

# 4. ./scripts/package: how to install and remove it, as the user types it.
while IFS='|' read -r uid sudo install remove; do
    run_as "$uid" "$sudo" ./scripts/package >"$work/out.txt" 2>"$work/err.txt" ||
        fail "the package script failed: $(tail -n 3 "$work/err.txt")"
    [ "$(cat "$work/out.txt")" = "$root/build-package/package/zandrel_1.1.0_amd64.deb" ] ||
        fail "standard output is not the package's path: $(cat "$work/out.txt")"
    [ "$(tail -n 2 "$work/err.txt")" = "$(printf 'Install it with: %s\nand remove it with: %s' \
        "$install" "$remove")" ] || fail "uid $uid, sudo $sudo: $(tail -n 2 "$work/err.txt")"
done <<'CASES'
0|no|apt-get install ./build-package/package/zandrel_1.1.0_amd64.deb|apt-get remove zandrel
1000|yes|sudo apt-get install ./build-package/package/zandrel_1.1.0_amd64.deb|sudo apt-get remove zandrel
1000|no|su -c 'apt-get install ./build-package/package/zandrel_1.1.0_amd64.deb'|su -c 'apt-get remove zandrel'
CASES

# 5. The examples' files in the checkout: the console's logo, the tour run there, Print
# Screen, a recording; the gallery stays tracked.
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    for name in logo.png h.png zandrel-20270101-120000.png zandrel-20270101-120000-2.png \
        run.gif pic.raw out/c.png; do
        git -C "$src" check-ignore -q --no-index "$name" || fail "git does not ignore $name"
    done
    git -C "$src" check-ignore -q --no-index docs/gallery/c.gif && fail "git ignores the gallery"
else
    note "not a git checkout: what git ignores is not checked"
fi
echo "commands: the scripts say what they do, in the user's terms"

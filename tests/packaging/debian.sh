#!/usr/bin/env bash
# The Debian package on a fresh machine:
#   1. ./scripts/package builds it; lintian finds no error and no warning in it;
#   2. in a minimal Debian made with debootstrap (bash, apt, and man to look the page up),
#      `apt-get install ./zandrel_*.deb` brings only what the package depends on, through
#      its dependencies' own Depends and Recommends, and none of its Suggests;
#   3. there `zandrel --version`, `man -w zandrel` and a scripted run work, and a window run
#      without a display loads the module with its libraries and ends with status 0;
#   4. `apt-get remove zandrel` leaves no file or folder of the package behind.
# The debootstrap tree and the downloaded packages are kept in CACHE_DIR for the next run.
# Usage: debian.sh SOURCE_DIR CACHE_DIR. Exit 77 (skipped) without root, which debootstrap
# and chroot need, or where a tool is missing, except in CI, where a missing tool is a failure.
set -uo pipefail

source_dir=${1:?usage: debian.sh SOURCE_DIR CACHE_DIR}
cache=${2:?usage: debian.sh SOURCE_DIR CACHE_DIR}

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: the package test needs root for debootstrap and chroot" >&2
    exit 77
fi
mkdir -p "$cache/archives"
cache=$(cd "$cache" && pwd)
test_work_parent=$cache
test_report=tail
source "$source_dir/tests/lib.sh"
need_tools debootstrap lintian dpkg-deb python3

work=$test_work
root=$work/root
proc_mounted=
keep_downloads() {
    [ -n "$proc_mounted" ] && umount "$root/proc" 2>/dev/null
    # Keep what apt downloaded for the next run.
    cp -n "$root"/var/cache/apt/archives/*.deb "$cache/archives/" 2>/dev/null
}
on_exit keep_downloads

in_root() {
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive HOME=/root "$@"
}

started=$SECONDS

# 1. The package, and lintian on it.
deb=$("$source_dir/scripts/package" "$cache/build" 2>"$work/package.txt") ||
    fail "scripts/package failed"
[ -f "$deb" ] || fail "scripts/package printed no package file: $deb"
lintian --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1 || fail "lintian: $(cat "$work/lintian.txt")"
echo "package $(basename "$deb"), $(stat -c %s "$deb") bytes, built and checked in $((SECONDS - started)) s"

# 2. The base system, made once: the host's release from the mirror its apt uses.
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
    sed -n -e 's/^URIs:[[:space:]]*//p' -e 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?//p' |
    tr ' ' '\n' | grep -m1 -v -e security -e '^$')
[ -n "$codename" ] && [ -n "$mirror" ] || fail "cannot tell the release or the mirror from /etc"
base=$cache/base-$codename
if [ ! -f "$base/.zandrel-base" ]; then
    rm -rf "$base"
    debootstrap --variant=minbase "$codename" "$base" "$mirror" >"$work/debootstrap.txt" 2>&1 ||
        fail "debootstrap $codename $mirror failed"
    cp /etc/resolv.conf "$base/etc/resolv.conf"
    # man to look the page up with; nothing else beyond the minimal system.
    chroot "$base" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends man-db >"$work/base.txt" 2>&1 ||
        fail "cannot install man-db in the base system"
    chroot "$base" apt-get clean
    touch "$base/.zandrel-base"
    echo "base system made in $((SECONDS - started)) s"
fi

cp -a "$base" "$root" || fail "cannot copy the base system"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$cache"/archives/*.deb "$root/var/cache/apt/archives/" 2>/dev/null
mount -t proc proc "$root/proc" && proc_mounted=1
cp "$deb" "$root/tmp/" || fail "cannot copy the package into the base system"
in_root dpkg-query -W -f='${Package}\n' | sort >"$work/before.list"
in_root apt-get update -q >"$work/update.txt" 2>&1 || fail "apt-get update failed"
in_root sh -c "cd /tmp && apt-get install -y ./$(basename "$deb")" >"$work/apt-install.txt" 2>&1 ||
    fail "apt-get install of the package failed"
in_root dpkg-query -W -f='${Package}\n' | sort >"$work/after.list"
comm -13 "$work/before.list" "$work/after.list" >"$work/new.list"
python3 - "$root/var/lib/dpkg/status" "$work/new.list" <<'EOF' >"$work/depends.txt" ||
import re, sys
# Installed packages and their relations, virtual names resolved through Provides.
fields, by_name, provided = {}, {}, {}
for stanza in open(sys.argv[1]).read().split('\n\n'):
    record = dict(re.findall(r'^([A-Za-z-]+): ?(.*(?:\n .*)*)', stanza, re.M))
    if 'install ok installed' not in record.get('Status', ''):
        continue
    name = record['Package']
    by_name[name] = record
    for p in re.split(r',\s*', record.get('Provides', '')):
        if p.strip():
            provided.setdefault(p.split()[0], []).append(name)
def names(field):
    for group in re.split(r',\s*', field):
        for alternative in group.split('|'):
            bare = alternative.strip().split(' ')[0].split(':')[0]
            if bare:
                yield bare
zandrel = by_name['zandrel']
assert 'Recommends' not in zandrel, 'the package recommends %s' % zandrel['Recommends']
reached, todo = set(), ['zandrel']
while todo:
    name = todo.pop()
    if name in reached:
        continue
    reached.add(name)
    record = by_name[name]
    for field in ('Pre-Depends', 'Depends', 'Recommends'):
        for other in names(record.get(field, '')):
            for installed in ([other] if other in by_name else []) + provided.get(other, []):
                todo.append(installed)
new = [line.strip() for line in open(sys.argv[2]) if line.strip()]
stray = [n for n in new if n not in reached]
suggested = [n for n in names(zandrel.get('Suggests', '')) if n in new]
print('%d packages newly installed, all asked for by the package or its dependencies' % len(new))
if stray or suggested:
    print("installed but asked for by no dependency of the package, or suggested only:",
          " ".join(stray + suggested))
    sys.exit(1)
EOF
    fail "the package brought more than it depends on: $(cat "$work/depends.txt")"
cat "$work/depends.txt"

# 3. The program as installed.
version=$(dpkg-deb -f "$deb" Version)
in_root zandrel --version >"$work/version.txt" 2>&1 || fail "zandrel --version failed"
head -1 "$work/version.txt" | grep -qx "zandrel $version" || fail "zandrel --version does not say $version"
[ "$(in_root man -w zandrel 2>"$work/man.txt")" = /usr/share/man/man6/zandrel.6.gz ] ||
    fail "man -w zandrel does not find the page"
printf 'wait 1\nkey space c\nwait 257\nsnap circles.png\n' >"$root/tmp/run.script"
in_root sh -c 'cd /tmp && zandrel --headless --script run.script' >"$work/scripted.txt" 2>&1 ||
    fail "the scripted run failed"
[ -s "$root/tmp/circles.png" ] || fail "the scripted run wrote no picture"
in_root timeout 30 env -u DISPLAY -u WAYLAND_DISPLAY zandrel >"$work/window.txt" 2>&1 ||
    fail "a window run without a display did not end with status 0"
grep -q 'window module' "$work/window.txt" && fail "the installed binary cannot load its module"

# 4. Remove it: nothing of it stays that the base system did not have.
dpkg-deb -c "$deb" | awk '{ print substr($6, 2) }' | sed 's,/$,,' >"$work/files.list"
in_root apt-get remove -y zandrel >"$work/apt-remove.txt" 2>&1 || fail "apt-get remove failed"
left=()
while IFS= read -r path; do
    [ -z "$path" ] && continue
    [ -e "$base$path" ] || [ -L "$base$path" ] && continue
    [ -e "$root$path" ] || [ -L "$root$path" ] && left+=("$path")
done <"$work/files.list"
[ ${#left[@]} -eq 0 ] || fail "apt-get remove left behind: ${left[*]}"
status=$(in_root dpkg-query -W -f='${Status}' zandrel 2>/dev/null)
case $status in
    "" | *not-installed) ;;
    *) fail "after apt-get remove the package is still known to dpkg as: $status" ;;
esac
echo "package test done in $((SECONDS - started)) s"

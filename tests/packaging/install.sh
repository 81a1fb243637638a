#!/usr/bin/env bash
# The installed tree: `cmake --install` into a fresh prefix, then from another folder
#   1. every file of the layout is there: the module under the library directory (none in a
#      build without it), the manual page, the desktop entry, both icons at their sizes, the
#      documents, the pages of docs/ the README links to among them;
#   2. the installed binary runs a scripted run and draws what the build's binary draws;
#      --version names the version and the licence;
#   3. a symlink in libexec/xscreensaver to the binary finds the module and opens a window
#      on a virtual X display (where the build has the module); a copy of the binary there
#      does not, and says where it looked;
#   4. the manual page renders without a warning and shows every option --help lists, in
#      the form --help gives it;
#   5. the desktop entry validates and starts the installed binary full screen.
# Usage: install.sh BUILD_DIR SOURCE_DIR LIBDIR LIBEXECDIR (the last two relative to the prefix). Exit 77 (skipped) where a tool is missing,
# except in CI, where they are installed and a missing one is a failure.
set -uo pipefail

build=${1:?usage: install.sh BUILD_DIR SOURCE_DIR LIBDIR LIBEXECDIR}
libdir=${3:?usage: install.sh BUILD_DIR SOURCE_DIR LIBDIR LIBEXECDIR}
libexecdir=${4:?usage: install.sh BUILD_DIR SOURCE_DIR LIBDIR LIBEXECDIR}
src=${2:?usage: install.sh BUILD_DIR SOURCE_DIR LIBDIR LIBEXECDIR}
build=$(cd "$build" && pwd)
bin=$build/zandrel
source "$src/tests/lib.sh"

need_tools man desktop-file-validate python3
window_module_built && need_tools Xvfb xdotool
work=$test_work
app_pid=
x_leak_suppressions

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.txt" 2>&1 ||
    fail "cmake --install failed"

# 1. The layout.
for name in window wayland; do
    module=$libdir/zandrel/zandrel-$name.so
    if module_built "$name"; then
        [ -f "$prefix/$module" ] || fail "the install has no $module"
        [ -x "$prefix/$module" ] && fail "$module is installed executable"
    else
        [ -e "$prefix/$module" ] && fail "a build without the $name module installs $module"
    fi
done
for file in bin/zandrel share/man/man6/zandrel.6.gz \
    share/applications/zandrel.desktop share/icons/hicolor/48x48/apps/zandrel.png \
    share/icons/hicolor/256x256/apps/zandrel.png share/doc/zandrel/README.md \
    share/doc/zandrel/copyright share/doc/zandrel/changelog.gz; do
    [ -f "$prefix/$file" ] || fail "the install has no $file"
done
[ -x "$prefix/bin/zandrel" ] || fail "bin/zandrel is not executable"
# The pages of docs/ that the installed README links to.
for page in $(grep -o '](docs/[a-z]*\.md' "$src/README.md" | cut -c3- | sort -u); do
    [ -f "$prefix/share/doc/zandrel/$page" ] || fail "the README links to $page, which is not installed"
done
python3 - "$prefix/share/icons/hicolor" <<'EOF' || fail "the icons are not PNGs of their folder's size"
import struct, sys
for size in (48, 256):
    data = open('%s/%dx%d/apps/zandrel.png' % (sys.argv[1], size, size), 'rb').read(24)
    assert data[:8] == b'\x89PNG\r\n\x1a\n' and data[12:16] == b'IHDR', 'not a PNG'
    assert struct.unpack('>II', data[16:24]) == (size, size), struct.unpack('>II', data[16:24])
EOF

# 2. A scripted run of the installed binary, from a folder that is neither the build's nor
# the prefix's; the picture must be the build binary's.
mkdir -p "$work/elsewhere" "$work/reference"
cat >"$work/run.script" <<'EOF'
wait 1
key space c
wait 257
snap circles.png
key q
wait 1
key space
wait 1
EOF
(cd "$work/elsewhere" && "$prefix/bin/zandrel" --headless --script ../run.script \
    >"$work/scripted.txt" 2>&1) || fail "the installed binary's scripted run failed"
grep -qx 'Goodbye\.\.\.' "$work/scripted.txt" || fail "the scripted run did not say Goodbye..."
(cd "$work/reference" && "$build/zandrel" --headless --script ../run.script >/dev/null 2>&1) ||
    fail "the build's scripted run failed"
cmp -s "$work/elsewhere/circles.png" "$work/reference/circles.png" ||
    fail "the installed binary draws another picture than the build's"
version=$(grep -m1 '^project(zandrel VERSION' "${2:?}/CMakeLists.txt" | sed 's/.*VERSION \([0-9.]*\).*/\1/')
"$prefix/bin/zandrel" --version >"$work/version.txt" 2>&1 || fail "--version failed"
head -1 "$work/version.txt" | grep -qx "zandrel $version" || fail "--version does not say zandrel $version"
grep -q 'MIT License' "$work/version.txt" || fail "--version does not name the licence"

# 3. The saver daemon's symlink, made here unless the install has it already.
saver_link=$prefix/$libexecdir/xscreensaver/zandrel
if [ ! -e "$saver_link" ] && [ ! -L "$saver_link" ]; then
    mkdir -p "$prefix/$libexecdir/xscreensaver"
    ln -s "$(realpath --relative-to="$prefix/$libexecdir/xscreensaver" "$prefix/bin/zandrel")" \
        "$saver_link"
fi
[ -L "$saver_link" ] || fail "libexec/xscreensaver/zandrel is not a symlink"
# A copy in the same place has no module on its relative path: the message names the path.
mkdir -p "$work/copy/libexec/xscreensaver"
cp "$prefix/bin/zandrel" "$work/copy/libexec/xscreensaver/zandrel"
(cd "$work/elsewhere" && DISPLAY= WAYLAND_DISPLAY= "$work/copy/libexec/xscreensaver/zandrel" \
    >"$work/copy-out.txt" 2>"$work/copy-err.txt")
status=$?
[ "$status" -eq 1 ] || fail "a copy of the binary without its module ended with status $status, not 1"
grep -q "cannot load the window module: it is not at '$work/copy/libexec/xscreensaver/zandrel-window.so' nor at '$work/copy/libexec/lib/.*zandrel-window.so'" \
    "$work/copy-err.txt" || fail "a copy without its module did not name where it looked"

if window_module_built; then
    xvfb_start
    (cd "$work/elsewhere" && exec env DISPLAY="$xvfb_display" "$saver_link" \
        >"$work/saver-out.txt" 2>"$work/saver-err.txt") &
    app_pid=$!
    wid=$(DISPLAY=$xvfb_display window_id)
    [ -n "$wid" ] || fail "the binary started through $libexecdir/xscreensaver/zandrel showed no window"
    kill -TERM "$app_pid"
    wait "$app_pid"
    status=$?
    app_pid=
    [ "$status" -eq 143 ] || fail "the window through the symlink ended with status $status, not death by SIGTERM"
    grep -q 'window module' "$work/saver-err.txt" && fail "the symlink did not find the module"
else
    note "built without the window module: no window through the symlink"
fi

# 4. The manual page: no warning, and every option in the form --help shows.
MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$prefix/share/man/man6/zandrel.6.gz" \
    >/dev/null 2>"$work/man-warnings.txt"
[ -s "$work/man-warnings.txt" ] && fail "the manual page renders with warnings"
MANWIDTH=100 LC_ALL=C man --nh --nj -l "$prefix/share/man/man6/zandrel.6.gz" \
    >"$work/manual" 2>/dev/null || fail "the manual page does not render"
"$prefix/bin/zandrel" --help >"$work/help" || fail "--help failed"
python3 - "$work/help" "$work/manual" <<'EOF' >"$work/options.txt" || fail "the manual page lacks options"
import re, sys
forms = [m.group(1) for m in
         (re.match(r'  (-\S.*?)(?:  |$)', line) for line in open(sys.argv[1])) if m]
assert len(forms) > 5, 'too few options in --help: %r' % forms
lines = [line.strip() for line in open(sys.argv[2])]
missing = [form for form in forms
           if not any(line == form or line.startswith(form + '  ') for line in lines)]
if missing:
    print('in --help but not in the manual page:', ', '.join(missing))
    sys.exit(1)
EOF

# 5. The desktop entry.
entry=$prefix/share/applications/zandrel.desktop
desktop-file-validate "$entry" >"$work/desktop.txt" 2>&1 || fail "the desktop entry does not validate"
[ -s "$work/desktop.txt" ] && fail "desktop-file-validate has remarks"
grep -qx 'Exec=zandrel --fullscreen' "$entry" || fail "the desktop entry does not start zandrel full screen"
grep -qx 'Icon=zandrel' "$entry" || fail "the desktop entry names another icon"
exit 0

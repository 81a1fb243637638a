#!/usr/bin/env bash
# The Windows zip that ./scripts/package windows made in the build folder:
#   1. it holds zandrel.scr, zandrel.exe, README.txt, LICENSE.txt and INSTALL.txt in one folder
#      named for the version;
#   2. both programs import system DLLs only, and carry the icon, the settings dialog and the
#      version as resources;
#   3. the zip's own programs pass the scripted and the full-screen saver tests under wine.
# Usage: package.sh WINDOWS_ZANDREL_EXE NATIVE_BUILD SOURCE_DIR ZIP
set -uo pipefail
bin=${1:?usage: package.sh ZANDREL_EXE NATIVE_BUILD SOURCE_DIR ZIP}
native=${2:?}
src=${3:?}
zip=${4:?}
source "$src/tests/robust/lib.sh"
need_tools unzip x86_64-w64-mingw32-objdump wrestool
if [ ! -f "$zip" ]; then
    echo "no $zip: ./scripts/package windows makes it" >&2
    [ -n "${CI:-}" ] && exit 1
    exit 77
fi
work=$robust_work

# 1.
name=$(basename "$zip" .zip)
listing=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
expected="$name/ $name/INSTALL.txt $name/LICENSE.txt $name/README.txt $name/zandrel.exe $name/zandrel.scr "
[ "$listing" = "$expected" ] || fail "the zip holds: $listing"
unzip -q "$zip" -d "$work" || fail "cannot unpack $zip"
programs="$work/$name"

# 2.
for program in zandrel.scr zandrel.exe; do
    x86_64-w64-mingw32-objdump -p "$programs/$program" >"$work/imports.txt" ||
        fail "objdump cannot read $program"
    others=$(sed -n 's/^\tDLL Name: //p' "$work/imports.txt" | tr A-Z a-z |
        grep -v -x -e kernel32.dll -e user32.dll -e gdi32.dll -e msvcrt.dll -e bcrypt.dll \
        -e shell32.dll)
    [ -z "$others" ] || fail "$program needs DLLs beside it: $others"
    wrestool -l "$programs/$program" >"$work/resources.txt" 2>&1 || fail "no resources in $program"
    for kind in group_icon dialog version; do
        grep -q "type=$kind" "$work/resources.txt" || fail "$program has no $kind resource"
    done
done
grep -q 'zandrel.scr' <(wrestool -x --raw --type=version "$programs/zandrel.scr" | tr -d '\0') ||
    fail "the .scr's version resource does not name it"

# 3. In copies of the build folder's wine prefix.
export ZANDREL_WINEPREFIX="$(dirname "$(realpath "$bin")")/wine"
bash "$src/tests/wine/scripted.sh" "$programs/zandrel.exe" "$native" "$src" ||
    fail "the zip's zandrel.exe fails the scripted runs"
bash "$src/tests/wine/saver.sh" "$programs/zandrel.exe" "$native" "$src" ||
    fail "the zip's zandrel.scr fails the saver test"
echo "the zip is whole and its programs work under wine"

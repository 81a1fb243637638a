#!/usr/bin/env bash
# The Windows zip that ./scripts/package windows made in the build folder:
#   1. it holds zandrel.scr, zandrel.exe, README.txt, LICENSE.txt and INSTALL.txt in one folder
#      named for the version;
#   2. both programs import system DLLs only, and carry the icon, the settings dialog, the
#      version, string 1 "Zandrel" (what the Screen Saver Settings list shows) and a manifest
#      (per-monitor DPI awareness v2, long paths, common controls 6, UTF-8 as the code page)
#      as resources;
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
    for kind in group_icon dialog version string; do
        grep -q "type=$kind" "$work/resources.txt" || fail "$program has no $kind resource"
    done
    # String 1: the second of the first block's sixteen, each a count of UTF-16 units and
    # those units.
    wrestool -x --raw --type=6 --name=1 "$programs/$program" >"$work/strings.bin"
    description=$(python3 -c '
import struct, sys
block = open(sys.argv[1], "rb").read()
at = 0
for number in range(2):
    (n,) = struct.unpack_from("<H", block, at)
    text = block[at + 2:at + 2 + 2 * n].decode("utf-16-le")
    at += 2 + 2 * n
print(text)' "$work/strings.bin") || fail "cannot read the string table of $program"
    [ "$description" = Zandrel ] || fail "string 1 of $program is '$description', not Zandrel"
    wrestool -x --raw --type=24 --name=1 "$programs/$program" >"$work/manifest.xml"
    python3 - "$work/manifest.xml" <<'CHECK' || fail "$program's manifest: $(cat "$work/manifest.txt")"
import sys
import xml.etree.ElementTree as tree
root = tree.parse(sys.argv[1]).getroot()
def values(name):
    return [e.text.strip() for e in root.iter() if e.tag.endswith('}' + name) and e.text]
wanted = {'dpiAwareness': 'PerMonitorV2, PerMonitor', 'longPathAware': 'true',
          'activeCodePage': 'UTF-8'}
wrong = ['%s is %s' % (name, values(name)) for name, value in wanted.items()
         if values(name) != [value]]
controls = [e.get('version') for e in root.iter() if e.tag.endswith('}assemblyIdentity')
            and e.get('name') == 'Microsoft.Windows.Common-Controls']
if controls != ['6.0.0.0']:
    wrong.append('the common controls are %s' % controls)
open(sys.argv[1].replace('.xml', '.txt'), 'w').write('; '.join(wrong))
sys.exit(1 if wrong else 0)
CHECK
done
grep -q 'zandrel.scr' <(wrestool -x --raw --type=version "$programs/zandrel.scr" | tr -d '\0') ||
    fail "the .scr's version resource does not name it"

# 3. In copies of the build folder's wine prefix.
export ZANDREL_WINEPREFIX="$(dirname "$(realpath "$bin")")/wine"
export ZANDREL_TEST_HELPERS="$(dirname "$(realpath "$bin")")"
bash "$src/tests/wine/scripted.sh" "$programs/zandrel.exe" "$native" "$src" ||
    fail "the zip's zandrel.exe fails the scripted runs"
bash "$src/tests/wine/saver.sh" "$programs/zandrel.exe" "$native" "$src" ||
    fail "the zip's zandrel.scr fails the saver test"
echo "the zip is whole and its programs work under wine"

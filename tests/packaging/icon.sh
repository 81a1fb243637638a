#!/usr/bin/env bash
# The icon maker takes the middle square of the picture at its 4:3 shape: the 40 columns at
# each side fall outside it, row 100 and column 160 split it exactly in halves, whatever the
# size; and the same picture gives the same bytes.
# Usage: icon.sh ZANDREL_ICON. Exit 77 (skipped) without ImageMagick and python3, except in CI.
set -uo pipefail

icon=${1:?usage: icon.sh ZANDREL_ICON}
source "$(dirname "$0")/../lib.sh"
need_tools convert python3
work=$test_work

# name, the colour of the 320x200 picture, a rectangle in another colour (corners, both
# included), and the icon expected as its quarters: top left, top right, bottom left, bottom
# right.
while read -r name base colour x0 y0 x1 y1 expected; do
    convert -size 320x200 "xc:$base" -fill "$colour" -draw "rectangle $x0,$y0 $x1,$y1" \
        "$work/$name.png" || fail "cannot draw $name"
    for size in 48 256; do
        "$icon" "$work/$name.png" "$size" "$work/$name-$size.png" || fail "$name: the icon maker failed"
        "$icon" "$work/$name.png" "$size" "$work/$name-$size-again.png"
        cmp -s "$work/$name-$size.png" "$work/$name-$size-again.png" ||
            fail "$name: the same picture gave other bytes"
        convert "$work/$name-$size.png" "$work/$name-$size.ppm" || fail "$name: not a PNG"
        python3 - "$work/$name-$size.ppm" "$size" "$expected" <<'EOF' || fail "$name at $size"
import sys
path, size, expected = sys.argv[1], int(sys.argv[2]), sys.argv[3].split(',')
colours = {'blue': (0, 0, 255), 'red': (255, 0, 0), 'white': (255, 255, 255)}
data = open(path, 'rb').read()
header = data.split(b'\n', 3)
assert header[0] == b'P6' and header[1] == b'%d %d' % (size, size), header[:2]
pixels = header[3]
half = size // 2
for y in range(size):
    for x in range(size):
        want = colours[expected[(y >= half) * 2 + (x >= half)]]
        got = tuple(pixels[3 * (y * size + x):3 * (y * size + x) + 3])
        if got != want:
            sys.exit('pixel (%d, %d) is %s, not %s' % (x, y, got, want))
EOF
    done
done <<'EOF'
sides red  blue  40 0 279 199 blue,blue,blue,blue
top   blue white 0  0 319 99  white,white,blue,blue
left  blue red   0  0 159 199 red,blue,red,blue
EOF
exit 0

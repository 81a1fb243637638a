#!/usr/bin/env python3
"""Does a capture show the picture at 4:3 (or 8:5), centred on black?

Usage: picture_box.py CAPTURE.ppm [--square-pixels] [--inside]

CAPTURE is a window or the screen as xwd and convert give it (8-bit P6). Everything outside
the largest box of the shape that fits must be black, and the non-black pixels must reach
each edge of that box to within 2 pixels (the pattern fills it); with --inside, for a pattern
that need not fill it, they need only lie inside. Exit 0 when so, 1 with a line saying what
was found instead.
"""
import sys


def read_ppm(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b'P6' or fields[3] != b'255':
        sys.exit('not an 8-bit P6 picture: ' + path)
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos + 1:pos + 1 + 3 * w * h]


def expected_box(ww, wh, sw, sh):
    pw, ph = ww, (ww * sh + sw // 2) // sw
    if ph > wh:
        ph = wh
        pw = (ph * sw + sh // 2) // sh
    return (ww - pw) // 2, (wh - ph) // 2, pw, ph


def main():
    sw, sh = (8, 5) if '--square-pixels' in sys.argv[2:] else (4, 3)
    ww, wh, pixels = read_ppm(sys.argv[1])
    bx, by, bw, bh = expected_box(ww, wh, sw, sh)
    left, top, right, bottom = ww, wh, -1, -1
    lit = 0
    for y in range(wh):
        row = pixels[3 * y * ww:3 * (y + 1) * ww]
        if row.count(0) == len(row):
            continue
        for x in range(ww):
            if row[3 * x] or row[3 * x + 1] or row[3 * x + 2]:
                lit += 1
                left, right = min(left, x), max(right, x)
                top, bottom = min(top, y), max(bottom, y)
    found = (left, top, right - left + 1, bottom - top + 1)
    want = (bx, by, bw, bh)
    if lit == 0:
        print('the capture of %dx%d is all black' % (ww, wh))
        sys.exit(1)
    outside = left < bx or top < by or right >= bx + bw or bottom >= by + bh
    short = max(abs(a - b) for a, b in zip(found, want)) > 2
    if outside or (short and '--inside' not in sys.argv[2:]):
        print('in %dx%d the picture covers %dx%d at (%d,%d), not %dx%d at (%d,%d)' %
              (ww, wh, found[2], found[3], found[0], found[1], bw, bh, bx, by))
        sys.exit(1)
    print('%dx%d at (%d,%d) in %dx%d' % (bw, bh, bx, by, ww, wh))


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Does a window capture show a 320x200 picture?

Usage: window_picture.py CAPTURE.ppm REFERENCE.raw

CAPTURE is the window as xwd and convert give it (8-bit P6); REFERENCE is a snapshot in the
raw form (64,000 palette indices, row by row, then 256 entries of red, green, blue, 0..63).
The window shows the picture as the largest 4:3 rectangle that fits, centred; the centre of
every scaled pixel is compared, all but the outer ring (which may blend with the black
bars). Exit 0 when all match, 1 with a line saying how many differ.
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


def read_raw(path):
    data = open(path, 'rb').read()
    if len(data) != 64000 + 768:
        sys.exit('not a raw snapshot: ' + path)
    eight = [(v * 255 + 31) // 63 for v in range(64)]
    palette = [bytes(eight[c & 63] for c in data[64000 + 3 * i:64000 + 3 * i + 3])
               for i in range(256)]
    return b''.join(palette[i] for i in data[:64000])


def main():
    ww, wh, wp = read_ppm(sys.argv[1])
    rp = read_raw(sys.argv[2])
    pw, ph = ww, (ww * 3 + 2) // 4
    if ph > wh:
        ph = wh
        pw = (ph * 4 + 1) // 3
    px, py = (ww - pw) // 2, (wh - ph) // 2
    bad = 0
    for y in range(1, 199):
        sy = py + (2 * y + 1) * ph // 400
        for x in range(1, 319):
            sx = px + (2 * x + 1) * pw // 640
            at = 3 * (sy * ww + sx)
            if wp[at:at + 3] != rp[3 * (y * 320 + x):3 * (y * 320 + x) + 3]:
                bad += 1
    if bad:
        print('%d of %d pixels differ' % (bad, 318 * 198))
        sys.exit(1)


if __name__ == '__main__':
    main()

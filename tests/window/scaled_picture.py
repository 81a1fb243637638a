#!/usr/bin/env python3
"""Does a window capture show exactly the picture, scaled, on black?

Usage: scaled_picture.py CAPTURE.ppm REFERENCE.raw sharp|nearest [RING]

CAPTURE is the window as xwd and convert give it (8-bit P6); REFERENCE is a snapshot in the
raw form (64,000 palette indices, row by row, then 256 entries of red, green, blue, 0..63).
Every window pixel is compared: black outside the largest 4:3 box that fits, centred, and
inside it the picture scaled as the window module scales it (sharp: whole picture pixels
with the one row or column across each edge mixed by coverage; nearest: the picture pixel
under each pixel's centre; across an edge of rows, the two rows are mixed first and then
scaled like any row). Window pixels that show any of the outer RING picture pixels
(default 0) are left out. Exit 0 when all match, 1 with a line saying how many differ.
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
    palette = [tuple(eight[c & 63] for c in data[64000 + 3 * i:64000 + 3 * i + 3])
               for i in range(256)]
    return [[palette[data[y * 320 + x]] for x in range(320)] for y in range(200)]


def box(width, height):
    w, h = width, (width * 3 + 2) // 4
    if h > height:
        h = height
        w = (h * 4 + 1) // 3
    w, h = max(w, 1), max(h, 1)
    return (width - w) // 2, (height - h) // 2, w, h


def taps(n, m, sharp):
    """(source, weight in 256ths of source, the rest of source + 1) of each of n pixels."""
    out = []
    for i in range(n):
        if not sharp or n < m:
            out.append(((2 * i + 1) * m // (2 * n), 256))
            continue
        start = i * m
        k = start // n
        edge = (k + 1) * n
        if start + m <= edge:
            out.append((k, 256))
            continue
        weight = ((edge - start) * 256 + m // 2) // m
        out.append((k + 1, 256) if weight <= 0 else (k, min(weight, 256)))
    return out


def mix(a, b, weight):
    return tuple((x * weight + y * (256 - weight) + 128) >> 8 for x, y in zip(a, b))


def main():
    ww, wh, wp = read_ppm(sys.argv[1])
    picture = read_raw(sys.argv[2])
    sharp = sys.argv[3] == 'sharp'
    ring = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    bx, by, bw, bh = box(ww, wh)
    columns, rows = taps(bw, 320, sharp), taps(bh, 200, sharp)

    def shows_ring(tap, size):
        source, weight = tap
        last = source + 1 if weight < 256 else source
        return source < ring or last >= size - ring

    def scaled(row):
        return [row[s] if w == 256 else mix(row[s], row[s + 1], w) for s, w in columns]

    bad, first = 0, None
    kept = {}

    def scaled_row(k):
        if k not in kept:
            kept[k] = scaled(picture[k])
        return kept[k]

    for y in range(wh):
        inside = by <= y < by + bh
        if inside:
            source, weight = rows[y - by]
            if weight < 256:
                # Across an edge the two picture rows are mixed first, then scaled.
                want_row = scaled([mix(a, b, weight)
                                   for a, b in zip(picture[source], picture[source + 1])])
            else:
                want_row = scaled_row(source)
            row_in_ring = shows_ring(rows[y - by], 200)
        line = wp[3 * y * ww:3 * (y + 1) * ww]
        for x in range(ww):
            if inside and bx <= x < bx + bw:
                if row_in_ring or shows_ring(columns[x - bx], 320):
                    continue
                want = want_row[x - bx]
            else:
                want = (0, 0, 0)
            got = tuple(line[3 * x:3 * x + 3])
            if got != want:
                bad += 1
                if first is None:
                    first = (x, y, got, want)
    if bad:
        print('%d of %dx%d window pixels differ, the first at %d,%d: %s, not %s' %
              ((bad, ww, wh) + first))
        sys.exit(1)


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/TARGET/.

The structured targets read their numbers with FuzzedDataProvider, which takes integers from
the end of the input (most significant byte first) and the remaining bytes from the front;
Seed.encode builds inputs in that layout. Run it again after changing what a target reads.
"""
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))


class Seed:
    def __init__(self):
        self.tail = []  # bytes in the order they are consumed

    def int_in(self, lo, hi, value):
        span = hi - lo
        n = 0
        while n < 8 and (span >> (8 * n)) > 0:
            n += 1
        r = value - lo
        self.tail += list(r.to_bytes(n, 'big')) if n else []
        return self

    def i16(self, v):
        return self.int_in(-32768, 32767, v)

    def u8(self, v):
        return self.int_in(0, 255, v)

    def boolean(self, v):
        return self.u8(1 if v else 0)

    def encode(self, front=b''):
        return bytes(front) + bytes(reversed(self.tail))


def write(target, seeds):
    folder = os.path.join(HERE, 'corpus', target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


def segment_seeds():
    cases = {
        'shallow': (2, (0, 0), (4, 1)),
        'long_shallow': (2, (0, 0), (10, 1)),
        'steep': (2, (5, 5), (9, 120)),
        'diagonal': (2, (0, 199), (199, 0)),
        'vertical': (2, (7, 0), (7, 199)),
        'single': (2, (160, 100), (160, 100)),
        'cut_left': (1, (-10, 0), (10, 5)),
        'both_off': (1, (-20, -5), (340, 210)),
        'both_off_up': (1, (-5, 250), (330, -60)),
        'beyond': (1, (0, 230), (319, 230)),
        'extremes': (0, (-32768, -32768), (32767, 32767)),
        'extreme_rows': (0, (-32768, 150), (32767, 20)),
        # Both ends far off, each cut twice: the cut ends land two pixels off the true line.
        'far_cut': (0, (32577, 32767), (-32513, -32768)),
    }
    seeds = {}
    for name, (rng, a, b) in cases.items():
        s = Seed().int_in(0, 2, rng)
        for (v, vertical) in ((a[0], False), (a[1], True), (b[0], False), (b[1], True)):
            if rng == 0:
                s.i16(v)
            elif rng == 1:
                s.int_in(-600, 800, v) if vertical else s.int_in(-700, 1000, v)
            else:
                s.int_in(0, 199, v) if vertical else s.int_in(0, 319, v)
        s.i16(-188 if name == 'shallow' else 313)
        seeds[name] = s.encode()
    return seeds


def box_seeds():
    cases = {
        'corner': (1, (321, 201), (319, 199)),
        'two_rows': (1, (100, 100), (219, 99)),
        'two_columns': (1, (201, 201), (118, -2)),
        'whole_screen': (1, (0, 0), (319, 199)),
        'extremes': (0, (-32768, -32768), (32767, 32767)),
        'pixel': (0, (5, 5), (5, 5)),
    }
    seeds = {}
    for name, (rng, p1, p2) in cases.items():
        s = Seed().int_in(0, 2, rng)
        for (v, vertical) in ((p1[0], False), (p1[1], True), (p2[0], False), (p2[1], True)):
            if rng == 0:
                s.i16(v)
            else:
                s.int_in(-300, 500, v) if vertical else s.int_in(-400, 720, v)
        s.i16(511)
        seeds[name] = s.encode()
    # Fractions, NaN and a float far beyond 16 bits.
    for name, bits in (('half', 0x40200000), ('nan', 0x7FC00000), ('huge', 0x4F000000)):
        s = Seed().int_in(0, 2, 2)
        for v in (bits, 0x41200000, 0x42C80000, 0x42480000):
            s.int_in(0, 2**32 - 1, v)
        s.i16(7)
        seeds[name] = s.encode()
    return seeds


def ellipse_seeds():
    cases = {
        'radius_0': ((40, 40), 0, 7, None),
        'radius_1': ((60, 40), 1, 8, None),
        'radius_1_tall': ((80, 40), 1, 9, 0),
        'radius_1_flat': ((100, 40), 1, 10, 1),
        'radius_2': ((160, 100), 2, 11, None),
        'radius_100_circle': ((160, 100), 100, 12, 2),
        'radius_120': ((160, 100), 120, 13, None),
        'radius_256': ((161, 100), 256, 14, 1),
        'corner': ((0, 0), 50, 256, None),
        'text_colour': ((300, 20), 30, -1, 0),
    }
    seeds = {}
    for name, (centre, radius, colour, aspect) in cases.items():
        s = Seed().boolean(True)
        s.int_in(-300, 620, centre[0]).int_in(-300, 500, centre[1])
        s.int_in(0, 2, 0).int_in(0, 300, radius)
        s.i16(colour)
        if aspect is None:
            s.int_in(0, 3, 0)
        else:
            s.int_in(0, 3, 1).int_in(0, 2, aspect)
        seeds[name] = s.encode()
    s = Seed().boolean(False).i16(-32768).i16(32767)
    s.int_in(0, 2, 0).int_in(0, 300, 300).i16(-2).int_in(0, 3, 0)
    seeds['refused_colour'] = s.encode()
    return seeds


LOGO = 'bm130,120bl5E10r5f10l5h3l8g3l5e5br4r5f-2l2e-2s'


def turtle_seeds():
    strings = {
        'worked_move': 'C 5 B M 130,120 R 10',
        'scale_1': 'S1 R5 R3',
        'scale_2': 'S2 F-2',
        'blank_move': 'S 9 B M 130,120',
        'colours': 'C256 R C355 D C-1 L',
        'blanks': 'C 1 2 R 1 2',
        'semicolons': 'U5;;',
        'relative': 'M+10,-5 M-3,+4 N R20 H',
        'scale_errors': 'S0',
        'logo_1': 'c 1' + LOGO + ' 1P 1, 1',
        'logo_100': 'c 100' + LOGO + ' 100P 100, 100',
        'fill_box': 'C9 BM100,100 R50 D30 L50 U30 BM120,110 P4,9',
        'fill_off': 'BM-5,-5 P3,3',
        'wrap': 'BM32767,0 R1 D32767 D1',
        'unsupported': 'TA90 A1 X=',
    }
    seeds = {}
    for i, (name, text) in enumerate(strings.items()):
        s = Seed().boolean(False).int_in(-20, 340, 160).int_in(-20, 220, 100)
        s.int_in(0, 255, 0).u8(15).int_in(0, 3, i % 4).u8(i * 37 % 256)
        seeds[name] = s.encode(text.encode())
    s = Seed().boolean(True).i16(-32768).i16(32767).int_in(0, 255, 255).u8(0)
    s.int_in(0, 3, 0).u8(0)
    seeds['far_pen'] = s.encode(b'R32767F-32768')
    return seeds


def fill_seeds():
    def seed(pattern, start=(10, 10), same=False, short=8):
        s = Seed().boolean(False).int_in(0, 319, start[0]).int_in(0, 199, start[1])
        s.boolean(same).int_in(1, 400, short)
        return s.encode(pattern)

    # Two bits a pixel, low bits first: 0 ground, 1 border, 2 paint, 3 another colour.
    def pixels(values):
        out = bytearray()
        for i in range(0, len(values), 4):
            b = 0
            for k, v in enumerate(values[i:i + 4]):
                b |= v << (2 * k)
            out.append(b)
        return bytes(out)

    row = [0] * 320
    return {
        'open': seed(pixels([0, 0, 0, 0])),
        'checkerboard': seed(pixels([0, 1] * 160 + [1, 0] * 160), (11, 10)),
        'open_rows': seed(pixels(row + [0, 1] * 160)),
        'stripes': seed(pixels([0, 0, 0, 1])),
        'paint_inside': seed(pixels([0, 2, 0, 3, 1, 0, 2, 2])),
        'same_colours': seed(pixels([0, 0, 1, 0, 0, 1, 0, 1]), same=True),
        'short_list': seed(pixels(row + [1] * 3 + [0] * 317), short=1),
    }


def number_seeds():
    texts = {
        'empty': '', 'five': '5', 'blanks': '   12  ab', 'inner_blank': '1 0',
        'hex': '&H10', 'hex_minus_one': '&HFFFF', 'hex_big': '&HFFFFFFFF', 'octal': '&O17',
        'amp': '&777', 'exp': '-3.5E1', 'exp_d': '1D2', 'huge': '1e400', 'tiny': '1e-400',
        'minus_zero': '-0', 'half': '6000.5', 'above': '6001', 'point_three': '.3',
        'point_six': '0.6', 'cr': '7\r9', 'nul': '8\0' + '9', 'letters': 'ab',
        'denormal': '4.9e-324', 'long_digits': '0' * 300 + '5', 'many_nines': '9' * 400,
    }
    seeds = {}
    for name, text in texts.items():
        s = Seed().int_in(0, 2, 1).int_in(-128, 127, ord('h')).int_in(-128, 127, 0)
        seeds[name] = s.encode(text.encode())
    return seeds


def console_seeds():
    folder = os.path.join(HERE, '..', 'examples')
    seeds = {}
    for name in ('pixels.draw', 'logo.draw'):
        with open(os.path.join(folder, name), 'rb') as f:
            seeds[name.split('.')[0]] = f.read().replace(b'snap', b'state')
    seeds['errors'] = (b'line 1 2 3\nbox a b c d e\nellipse 10 10 -1 5\nellipse 1 1 40000 1\n'
                       b'turtle S0\nfill 1 1 300 2\nout 0x3C8 256\nfrob\r\n\t# note\n'
                       b'turtle ' + b'R' * 5000 + b'\nline 0 0 1e3 1 1\nline 1 2 3 4 5')
    huge = b'1' + b'0' * 39
    seeds['spellings'] = (b'\xef\xbb\xbfLINE 1 1 5 5 3\nEllipse 50 60 ' + huge + b' 5\n'
                          b'ellipse 160 100 10 5 ' + huge + b'\nbox 0 -' + huge + b' 0 0 1\n'
                          b'turtle \nturtle   \nTURTLE C3 R1\nOut 0x3C7 1\nout 969 5\n'
                          b'\xef\xbb\xbfstate\n')
    return seeds


def script_seeds():
    folder = os.path.join(HERE, '..', 'examples')
    with open(os.path.join(folder, 'tour.script'), 'rb') as f:
        tour = f.read()
    return {
        'tour': tour,
        'errors': (b'wait 0\nwait 1000000000001\ntick 4294967296\nkey\nkey ctrl-1 f13 scan:256\n'
                   b'time 24:00:00\ntime 1:2:3.4\nsnap x.bmp\nend now\nfrob\r\nkey \x01\n'),
        'keys': b'key a Z 5 space enter esc tab backspace ctrl-c f1 f12 scan:0 scan:255\r\n',
        'times': b'time 0:0:0\ntime 23:59:59.99\n# comment\n\n   \ntick 18\nwait 1\nend\n',
        'record': (b'record stop\nrecord a.gif\nwait 1\nrecord b.GIF\nrecord stop\nrecord c.png\n'
                   b'record\nrecord d.gif\n'),
    }


def keys_seeds():
    # Events are read front to back through the integers at the end: an op (0 key-down,
    # 1 text, 2 poll), then its fields. SDL scan codes: A is 4, F1 58, Return 40, keypad 1 89.
    def key(s, scancode, sym, mod):
        s.int_in(0, 2, 0).int_in(0, 511, scancode).boolean(False).int_in(0, 127, sym)
        s.int_in(0, 65535, mod)

    def poll(s):
        s.int_in(0, 2, 2)

    seeds = {}
    s = Seed()
    for _ in range(20):  # more keys than the buffer holds, then polls
        key(s, 4, ord('a'), 0)
    for _ in range(20):
        poll(s)
    seeds['overflow'] = s.encode()
    s = Seed()
    for scancode, sym, mod in ((58, 0, 0), (58, 0, 0x0001), (4, ord('a'), 0x0040),
                               (4, ord('a'), 0x0100), (40, 13, 0x0100), (89, 0, 0x1000),
                               (89, 0, 0), (4, ord('a'), 0x0200)):
        key(s, scancode, sym, mod)
        poll(s)
    seeds['modifiers'] = s.encode()
    return seeds


if __name__ == '__main__':
    write('segment_fuzz', segment_seeds())
    write('box_fuzz', box_seeds())
    write('ellipse_fuzz', ellipse_seeds())
    write('turtle_fuzz', turtle_seeds())
    write('fill_fuzz', fill_seeds())
    write('number_fuzz', number_seeds())
    write('console_fuzz', console_seeds())
    write('script_fuzz', script_seeds())
    write('keys_fuzz', keys_seeds())

#!/usr/bin/env python3
"""check_png.py FILE WIDTHxHEIGHT [X,Y=#RRGGBB[~TOL] | X,Y!=#RRGGBB[~TOL] | colours>=N ...]

Checks a picture a tool wrote: its size, and colours at a few points (X and Y
may be fractions of the size: 0.5,0.5 is the middle; a point is equal to or
unlike a colour within TOL per channel, 24 unless given), or that it holds at
least N distinct colours (sampled on a grid), so a blank or wrong picture
fails. Only the standard library: 8-bit RGB and RGBA PNG files, as cairo
writes them.
"""
import struct
import sys
import zlib


def decode(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('not a PNG file')
    pos, idat, header = 8, b'', None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        raise ValueError(f'unsupported PNG (depth {depth}, colour type {colour}, interlace {interlace})')
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            upLeft = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - upLeft
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upLeft)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else upLeft)) & 255
        rows.append(row)
        previous = row
    return width, height, channels, rows


def main(argv):
    path, size = argv[1], argv[2]
    width, height, channels, rows = decode(path)
    faults = []
    wantWidth, wantHeight = (int(v) for v in size.split('x'))
    if (width, height) != (wantWidth, wantHeight):
        faults.append(f'{width} x {height} pixels, wanted {wantWidth} x {wantHeight}')
    else:
        for check in argv[3:]:
            if check.startswith('colours>='):
                wanted = int(check.split('>=')[1])
                step = max(1, min(width, height) // 64)
                seen = {bytes(rows[y][x * channels:(x + 1) * channels])
                        for y in range(0, height, step) for x in range(0, width, step)}
                if len(seen) < wanted:
                    faults.append(f'{len(seen)} colours, wanted at least {wanted}')
                continue
            unlike = '!=' in check
            point, colour = check.split('!=' if unlike else '=')
            tolerance = 24
            if '~' in colour:
                colour, tol = colour.split('~')
                tolerance = int(tol)
            fx, fy = (float(v) for v in point.split(','))
            x = int(fx * width) if 0 < fx < 1 else int(fx)
            y = int(fy * height) if 0 < fy < 1 else int(fy)
            x, y = min(x, width - 1), min(y, height - 1)
            got = rows[y][x * channels:x * channels + 3]
            want = bytes.fromhex(colour.lstrip('#'))
            near = all(abs(a - b) <= tolerance for a, b in zip(got, want))
            if near == unlike:
                faults.append(f'pixel {x},{y} is #{got.hex()}, wanted {"not " if unlike else ""}{colour}')
    if faults:
        print(f'{path}: ' + '; '.join(faults))
        return 1
    print(f'{path}: {width} x {height}, as wanted')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Compares the PNG screenshots of two folders file by file: how many bytes
differ and by how much at most (pixels equal when both are 0).

    bench/compare-png.py BEFORE_DIR AFTER_DIR
"""
import os
import struct
import sys
import zlib


def load(path):
    data = open(path, "rb").read()
    i, width, height, kind, idat = 8, 0, 0, 0, b""
    while i < len(data):
        n = struct.unpack(">I", data[i:i + 4])[0]
        tag, chunk = data[i + 4:i + 8], data[i + 8:i + 8 + n]
        if tag == b"IHDR":
            width, height, _, kind = struct.unpack(">IIBB", chunk[:10])
        elif tag == b"IDAT":
            idat += chunk
        i += 12 + n
    raw = zlib.decompress(idat)
    bpp = {0: 1, 2: 3, 4: 2, 6: 4}[kind]
    stride = width * bpp
    out, prev, p = bytearray(), bytearray(stride), 0
    for _ in range(height):
        f = raw[p]
        p += 1
        line = bytearray(raw[p:p + stride])
        p += stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + ((a + b) >> 1)) & 255
            elif f == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else (b if pb <= pc else c))) & 255
        out += line
        prev = line
    return out


def main():
    before, after = sys.argv[1], sys.argv[2]
    worst = 0
    for name in sorted(os.listdir(before)):
        if not name.endswith(".png") or not os.path.exists(os.path.join(after, name)):
            continue
        a, b = load(os.path.join(before, name)), load(os.path.join(after, name))
        diff = [abs(x - y) for x, y in zip(a, b)]
        changed = sum(1 for d in diff if d)
        worst = max(worst, max(diff) if diff else 0)
        print(f"{name}: {changed} of {len(diff)} bytes differ, by at most {max(diff) if diff else 0}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

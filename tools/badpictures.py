#!/usr/bin/env python3
"""Writes a corpus of bad picture files into a folder: every scanned format cut short at many
lengths, garbled, given huge declared sizes, and renamed to other extensions.

usage: badpictures.py GOOD_FOLDER OUT_FOLDER [SEED]
GOOD_FOLDER must hold eight small good pictures, one per format, named exactly a.jpg, a.png,
a.gif, a.bmp, a.xpm, a.tga, a.pcx and a.ppm (an 8x8 a.xpm, else its huge variant is a copy).
Each is cut short, garbled, given a huge declared size and replaced by noise, and every variant
is written under its own extension and under a random one; SEED (default 1) picks the garbling."""
import os
import random
import struct
import sys


def cuts(data):
    lengths = {0, 1, 2, 8, 16, 32, 64, len(data) // 4, len(data) // 2, len(data) - 1}
    return [data[:n] for n in sorted(lengths) if 0 <= n < len(data)]


def garbles(data, rng, count=6):
    out = []
    for _ in range(count):
        b = bytearray(data)
        start = rng.randrange(min(len(b), 64), len(b)) if len(b) > 64 else 0
        for i in range(start, len(b)):
            if rng.random() < 0.05:
                b[i] = rng.randrange(256)
        out.append(bytes(b))
    return out


def huge(ext, data):
    """The header's width and height set near their format's maximum."""
    b = bytearray(data)
    try:
        if ext == "png":
            b[16:24] = struct.pack(">II", 0x7FFFFFF0, 0x7FFFFFF0)
        elif ext == "gif":
            b[6:10] = struct.pack("<HH", 0xFFFF, 0xFFFF)
        elif ext == "bmp":
            b[18:26] = struct.pack("<ii", 0x7FFFFFF, 0x7FFFFFF)
        elif ext == "pcx":
            b[8:12] = struct.pack("<HH", 0xFFFF, 0xFFFF)
        elif ext == "tga":
            b[12:16] = struct.pack("<HH", 0xFFFF, 0xFFFF)
        elif ext == "ppm":
            return b"P6\n65535 65535\n255\n" + bytes(b[15:])
        elif ext == "xpm":
            return bytes(b).replace(b'"8 8 ', b'"99999 99999 ', 1)
        elif ext == "jpg":
            i = bytes(b).find(b"\xff\xc0")
            if i >= 0:
                b[i + 5:i + 9] = struct.pack(">HH", 0xFFFF, 0xFFFF)
    except struct.error:
        pass
    return bytes(b)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__.split("\n\n", 1)[1])
    good, out = sys.argv[1], sys.argv[2]
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    os.makedirs(out, exist_ok=True)
    exts = ["jpg", "png", "gif", "bmp", "xpm", "tga", "pcx", "ppm"]
    missing = [e for e in exts if not os.path.isfile(os.path.join(good, "a." + e))]
    if missing:
        sys.exit("badpictures.py: %s lacks %s" % (good, ", ".join("a." + e for e in missing)))
    n = 0
    for ext in exts:
        data = open(os.path.join(good, "a." + ext), "rb").read()
        variants = cuts(data) + garbles(data, rng) + [huge(ext, data), bytes(rng.randrange(256) for _ in range(512))]
        for v in variants:
            for named in [ext, rng.choice(exts)]:
                with open(os.path.join(out, "%04d-%s.%s" % (n, ext, named)), "wb") as f:
                    f.write(v)
                n += 1
    print(n, "files in", out)


main()

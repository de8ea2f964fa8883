#!/usr/bin/env python3
"""Copies a JPEG or PNG with the camera's orientation tag: an Exif APP1 segment after a JPEG's
start marker, an eXIf chunk after a PNG's header chunk (as picture_bench writes them).
Usage: bench/tag_picture.py IN OUT TAG"""
import struct
import sys
import zlib

source, target, tag = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = open(source, "rb").read()
# Big-endian TIFF, IFD0 with one entry: 0x0112 orientation, SHORT, count 1.
tiff = b"MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01" + struct.pack(">H", tag) + b"\0\0\0\0\0\0"
if data[:2] == b"\xff\xd8":
    at, insert = 2, b"\xff\xe1" + struct.pack(">H", len(tiff) + 8) + b"Exif\0\0" + tiff
elif data[:8] == b"\x89PNG\r\n\x1a\n":
    chunk = b"eXIf" + tiff
    at, insert = 33, struct.pack(">I", len(tiff)) + chunk + struct.pack(">I", zlib.crc32(chunk))
else:
    sys.exit("tag_picture: %s is neither JPEG nor PNG" % source)
open(target, "wb").write(data[:at] + insert + data[at:])

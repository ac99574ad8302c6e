#!/usr/bin/env python3
"""Writes the seeds of placeholder_file_fuzzer into fuzz/corpus/placeholder_file_fuzzer/.

The target takes, from the back: what stands under the name (0 file, 1 directory, 2 link to
a file, 3 FIFO), whether the CRC-32 is made right, whether the file is tiny, the length's
offset from the format's (-64 to 64), a tiny file's length (0 to 64); from the front: the
28-byte header, then the bytes repeated over the picture (see seed_input.py).
"""
import struct

from seed_input import Back, write

TARGET = "placeholder_file_fuzzer"
MAGIC, VERSION, WIDTH, HEIGHT, STRIDE, LENGTH = 0x4648504B, 1, 1920, 1080, 7680, 8294400
FILE, DIRECTORY, LINK, FIFO = 0, 1, 2, 3


def header(magic=MAGIC, version=VERSION, width=WIDTH, height=HEIGHT, stride=STRIDE,
           length=LENGTH, crc=0):
    return struct.pack("<IIIIIII", magic, version, width, height, stride, length, crc)


def back(kind=FILE, right_crc=1, tiny=0, delta=0, tiny_length=0):
    # The length offset is one byte b giving -64 + b % 129.
    return Back().u8(kind).u8(right_crc).u8(tiny).u8(delta + 64).u8(tiny_length)


PATTERN = bytes([0x10, 0x80, 0xF0, 0xFF, 0x33, 0x66, 0x99])
write(TARGET, "good", header() + PATTERN, back())
write(TARGET, "stale-crc", header(crc=0x12345678) + PATTERN, back(right_crc=0))
write(TARGET, "wrong-magic", header(magic=0x4648504C) + PATTERN, back())
write(TARGET, "version-2", header(version=2) + PATTERN, back())
write(TARGET, "width-1280", header(width=1280) + PATTERN, back())
write(TARGET, "height-720", header(height=720) + PATTERN, back())
write(TARGET, "stride-7684", header(stride=7684) + PATTERN, back())
write(TARGET, "length-short", header(length=LENGTH - 4) + PATTERN, back())
write(TARGET, "one-byte-short", header() + PATTERN, back(delta=-1))
write(TARGET, "one-byte-long", header() + PATTERN, back(delta=1))
write(TARGET, "header-only", header() + PATTERN, back(tiny=1, tiny_length=28))
write(TARGET, "empty", header() + PATTERN, back(tiny=1, tiny_length=0))
write(TARGET, "directory", header() + PATTERN, back(kind=DIRECTORY))
write(TARGET, "link-to-good", header() + PATTERN, back(kind=LINK))
write(TARGET, "fifo", header() + PATTERN, back(kind=FIFO))

#!/usr/bin/env python3
"""Writes the seeds of the video input fuzz targets into fuzz/corpus/<target>/.

The pictures are real ffmpeg output (Debian's ffmpeg, testsrc2 at tiny sizes, so that each
seed stays small): YUV4MPEG2 streams in every colour space kest-feed reads and some it
refuses, cut short in each place, and raw frames in every pixel format of the SDK.

The targets read their inputs through libFuzzer's FuzzedDataProvider: the stream or the
pixels from the front, numbers and choices from the back, most significant byte first.
Each seed is "front bytes" plus "what the back yields, in the order consumed" (see
seed_input.py).
"""
import subprocess

from seed_input import Back, write


# The SDK's pixel formats by their value in kest_producer.h, with ffmpeg's name for each.
FORMATS = {
    "bgra": (1, "bgra"), "rgba": (2, "rgba"), "bgr24": (3, "bgr24"), "rgb24": (4, "rgb24"),
    "gray8": (5, "gray"), "i420": (6, "yuv420p"), "nv12": (7, "nv12"), "yuy2": (8, "yuyv422"),
    "uyvy": (9, "uyvy422"), "i422": (10, "yuv422p"), "i444": (11, "yuv444p"),
    "i400": (12, "gray"),
}


def ffmpeg(width, height, frames, pix_fmt, muxer, *options):
    """`frames` pictures of testsrc2 at width x height, as ffmpeg writes them."""
    command = ["ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
               f"testsrc2=size={width}x{height}:rate=30", "-frames:v", str(frames),
               "-pix_fmt", pix_fmt, *options, "-f", muxer, "-"]
    return subprocess.run(command, check=True, stdout=subprocess.PIPE).stdout


# video_reader_fuzzer: kind (0 Y4M, 1 raw); for raw the format's index in the target's
# list (the SDK's value - 1), width, height (two bytes each); the largest read the source
# answers (two bytes, 0: any); whether it fails, and if so after how many bytes (four).
def reader_back(raw=None, chunk=0, fail_after=None):
    back = Back().u8(1 if raw else 0)
    if raw:
        value, width, height = raw
        back.u8(value - 1).u16(width).u16(height)
    back.u16(chunk)
    back.u8(0 if fail_after is None else 1)
    if fail_after is not None:
        back.u32(fail_after)
    return back


READER = "video_reader_fuzzer"
colour_spaces = [
    ("420jpeg", "yuv420p", ["-chroma_sample_location", "center"]),
    ("420mpeg2", "yuv420p", ["-chroma_sample_location", "left"]),
    ("420paldv", "yuv420p", ["-chroma_sample_location", "topleft"]),
    ("422", "yuv422p", []),
    ("444", "yuv444p", []),
    ("444alpha", "yuva444p", ["-strict", "-1"]),
    ("mono", "gray", ["-strict", "-1"]),
    ("mono-full-range", "gray", ["-strict", "-1", "-color_range", "pc"]),
    # Wider samples, two bytes each, reduced to 8 bits.
    ("420p10", "yuv420p10le", ["-strict", "-1"]),
    ("422p12", "yuv422p12le", ["-strict", "-1"]),
    ("444p16", "yuv444p16le", ["-strict", "-1"]),
    ("mono10", "gray10le", ["-strict", "-1"]),
]
for name, pix_fmt, options in colour_spaces:
    write(READER, f"y4m-{name}", ffmpeg(16, 8, 2, pix_fmt, "yuv4mpegpipe", *options),
          reader_back())

stream = ffmpeg(16, 8, 2, "yuv420p", "yuv4mpegpipe")
header_end = stream.index(b"\n") + 1
second_frame = stream.index(b"FRAME", header_end + 6)
write(READER, "y4m-cut-in-header", stream[:header_end // 2], reader_back())
write(READER, "y4m-cut-in-marker", stream[:second_frame + 3], reader_back())
write(READER, "y4m-cut-in-frame", stream[:second_frame - 40], reader_back())
write(READER, "y4m-short-reads", stream, reader_back(chunk=7))
write(READER, "y4m-read-error", stream, reader_back(fail_after=header_end + 30))
write(READER, "y4m-marker-parameters",
      stream[:header_end] + b"FRAME Ixyz" + stream[header_end + 5:], reader_back())
write(READER, "y4m-interlaced", ffmpeg(16, 8, 1, "yuv420p", "yuv4mpegpipe", "-vf",
                                       "setfield=tff", "-flags", "+ilme+ildct"), reader_back())
# Refused: a colour space kest-feed does not read, and an odd width where 4:2:0 needs it even.
write(READER, "y4m-411", ffmpeg(16, 8, 1, "yuv411p", "yuv4mpegpipe"), reader_back())
odd = ffmpeg(17, 9, 1, "yuv444p", "yuv4mpegpipe")
write(READER, "y4m-odd-444", odd, reader_back())
write(READER, "y4m-odd-420", odd.replace(b"C444", b"C420", 1), reader_back())

for name, (value, pix_fmt) in FORMATS.items():
    frames = ffmpeg(16, 8, 2, pix_fmt, "rawvideo")
    write(READER, f"raw-{name}", frames, reader_back(raw=(value, 16, 8)))
raw = ffmpeg(16, 8, 2, "yuv420p", "rawvideo")
write(READER, "raw-cut", raw[:len(raw) - 5], reader_back(raw=(6, 16, 8), chunk=33))


# image_publish_fuzzer: format, matrix and range (each one byte, the value + 1), width and
# height (two bytes each); per plane: flags (1: null, 2: a stride beyond INT32_MAX, 4: the
# largest stride the plane's rows allow, INT32_MAX / rows, + 8 - padding, 8: the plane
# against the page before it rather than after it) and the stride's padding + 8 (one byte each, so that a stride below
# the row is reachable); then the pixels from the front, repeated to fill the planes.
def publish_back(value, width, height, matrix=0, colour_range=0, planes=()):
    back = Back().u8(value + 1).u8(matrix + 1).u8(colour_range + 1).u16(width).u16(height)
    planes = list(planes) + [(0, 0)] * (3 - len(planes))
    for flags, padding in planes:
        back.u8(flags).u8(padding + 8)
    return back


PUBLISH = "image_publish_fuzzer"
for name, (value, pix_fmt) in FORMATS.items():
    picture = ffmpeg(16, 8, 1, pix_fmt, "rawvideo")
    write(PUBLISH, f"{name}-16x8", picture, publish_back(value, 16, 8))
picture = ffmpeg(32, 18, 1, "yuv420p", "rawvideo")
write(PUBLISH, "i420-bt601-full-padded", picture,
      publish_back(6, 32, 18, matrix=1, colour_range=1, planes=[(0, 16), (0, 3), (0, 5)]))
write(PUBLISH, "rgb24-tall", ffmpeg(8, 64, 1, "rgb24", "rawvideo"), publish_back(4, 8, 64))
write(PUBLISH, "bgra-frame-size", ffmpeg(1920, 1080, 1, "bgra", "rawvideo")[:4096],
      publish_back(1, 1920, 1080))
write(PUBLISH, "nv12-null-chroma", picture, publish_back(7, 32, 18, planes=[(0, 0), (1, 0)]))
write(PUBLISH, "i422-short-stride", picture, publish_back(10, 32, 18, planes=[(0, -1)]))
write(PUBLISH, "yuy2-huge-stride", picture, publish_back(8, 32, 18, planes=[(2, 0)]))
write(PUBLISH, "i420-odd-width", picture, publish_back(6, 31, 18))
write(PUBLISH, "too-large", picture, publish_back(5, 7681, 4320))
write(PUBLISH, "unknown-format", picture, publish_back(13, 16, 8))
write(PUBLISH, "unknown-matrix", picture, publish_back(6, 16, 8, matrix=2))
# The largest stride, where libyuv's scalers find rows by number and step over several at
# once: halved, by 3/4, by 3/8, quartered, boxed by thirds, and a narrow tall picture scaled
# mostly in height; and planes against the page before them.
for name, value, width, height, planes in [
        ("nv12-largest-stride-halved", 7, 3840, 2160, [(4, 8), (4, 8)]),
        ("i420-largest-stride-thirds", 6, 5760, 3240, [(4, 8)] * 3),
        ("i422-thirds-padded", 10, 5760, 300, [(0, 16), (0, 3), (0, 5)]),
        ("i420-largest-stride-three-quarters", 6, 2560, 1440, [(4, 8)] * 3),
        ("i400-largest-stride-three-eighths", 12, 5120, 2880, [(4, 8)]),
        ("bgra-largest-stride-quartered", 1, 7680, 4320, [(4, 8)]),
        ("i420-largest-stride-tall", 6, 4, 1440, [(4, 8)] * 3),
        ("i444-planes-after-a-guard", 11, 48, 20, [(8, 0), (8, 1), (8, 2)]),
        # Packed RGB enlarged by 3/2 and by 3, whose column taps repeat, against the page
        # after the rows and before them.
        ("rgb24-three-halves", 4, 1280, 720, []),
        ("bgr24-three-halves-after-a-guard", 3, 1280, 720, [(8, 0)]),
        ("bgra-tripled", 1, 640, 360, [(0, 4)]),
        # YUV planes enlarged by 3/2 (each group of eight output bytes from one 16-byte load)
        # at the largest stride and against the page before the rows, and chroma planes of
        # 17 bytes a row, one past the narrowest so widened.
        ("i420-three-halves-largest-stride", 6, 1280, 720, [(4, 8)] * 3),
        ("nv12-three-halves-before-a-guard", 7, 1280, 720, [(8, 0), (8, 0)]),
        ("i420-narrow-chroma-widened", 6, 34, 20, [(8, 0), (8, 1), (8, 2)])]:
    write(PUBLISH, name, picture[:64], publish_back(value, width, height, planes=planes))

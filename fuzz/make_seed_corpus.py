#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

The channel's header is the front of an input (see seed_input.py).
"""
import struct

from seed_input import Back, write

MAGIC, VERSION, SLOTS, FRAME_BYTES = 0x4B455354, 2, 3, 8294400


def header(magic=MAGIC, version=VERSION, slots=SLOTS, frame_bytes=FRAME_BYTES, latest=0,
           heartbeat=0, words=(0, 0, 0), stamps=(0, 0, 0)):
    data = struct.pack("<IIIIQQ", magic, version, slots, frame_bytes, latest, heartbeat)
    for word, stamp in zip(words, stamps):
        data += struct.pack("<QQ", word, stamp) + bytes(16)
    assert len(data) == 128
    return data


# channel_view_fuzzer: header, then three pixel markers, the span choice (2: whole),
# InitializeHeader or Validate, heartbeat, stride 7680?, whole destination?, null choice,
# then mutations: attempt, kind, slot, value.
LATEST_SEQUENCE, SEQUENCE_WORD, FRAME_STAMP, PIXELS = 0, 1, 2, 3


def view_back(initialize=1, span=2, stride_ok=1, size_ok=1, mutations=()):
    back = Back()
    for marker in (0x1111111111111111, 0x2222222222222222, 0x3333333333333333):
        back.u64(marker)
    back.u8(span).u8(initialize).u64(123456789).u8(stride_ok)
    if not stride_ok:
        back.u64(7681)
    back.u8(size_ok)
    if not size_ok:
        back.u64(8294399)
    back.u8(1)
    for attempt, kind, slot, value in mutations:
        back.u8(attempt).u8(kind).u8(slot).u64(value)
    return back


valid = header(latest=5, words=(2, 4, 6), stamps=(10, 20, 30))
write("channel_view_fuzzer", "read-slot-2", valid, view_back())
write("channel_view_fuzzer", "fresh-header", bytes(128), view_back())
write("channel_view_fuzzer", "version-1", header(version=1, latest=5), view_back())
write("channel_view_fuzzer", "wrong-frame-bytes", header(frame_bytes=8294404, latest=5),
      view_back(initialize=0))
write("channel_view_fuzzer", "odd-word", header(latest=4, words=(0, 3, 0)), view_back())
write("channel_view_fuzzer", "short-section", valid, view_back(span=1))
write("channel_view_fuzzer", "bad-stride", valid, view_back(stride_ok=0))
write("channel_view_fuzzer", "short-destination", valid, view_back(size_ok=0))
write("channel_view_fuzzer", "rewritten-during-copy", valid,
      view_back(mutations=[(0, SEQUENCE_WORD, 2, 8), (1, LATEST_SEQUENCE, 0, 3),
                           (1, PIXELS, 0, 0x4444444444444444), (2, FRAME_STAMP, 0, 99)]))
write("channel_view_fuzzer", "rewritten-every-copy", valid,
      view_back(mutations=[(a, SEQUENCE_WORD, 2, 8 + 2 * a) for a in range(4)]))

# stream_request_fuzzer: fresh header? (0: yes, then latest sequence and three words),
# NV12?, requests (1-4), writer rounds (1-8), a clock advance per request, then steps:
# kind, slot, value.
STEP_LATEST, STEP_WORD, STEP_STAMP, STEP_PIXELS, STEP_MAGIC, STEP_VERSION = range(6)
STEP_SLOT_COUNT, STEP_FRAME_BYTES, STEP_HEARTBEAT, STEP_PUBLISH = range(6, 10)


def stream_back(raw, latest=0, words=(0, 0, 0), nv12=1, requests=3, rounds=2,
                advance=16666666, steps=()):
    back = Back().u8(1 if raw else 0)
    if not raw:
        back.u64(latest)
        for word in words:
            back.u64(word)
    back.u8(nv12).u8(requests - 1).u8(rounds - 1)
    for _ in range(requests):
        back.u32(advance)
    for kind, slot, value in steps:
        back.u8(kind).u8(slot).u64(value)
    return back


write("stream_request_fuzzer", "published", b"", stream_back(False, latest=5, words=(0, 0, 2)))
write("stream_request_fuzzer", "publishing-writer", b"",
      stream_back(False, nv12=0, steps=[(STEP_PUBLISH, 0, 7), (STEP_PIXELS, 1, 0x0010FF00000040),
                                        (STEP_PUBLISH, 0, 9)]))
write("stream_request_fuzzer", "header-flips", b"",
      stream_back(False, latest=4, words=(0, 2, 0),
                  steps=[(STEP_VERSION, 0, 1), (STEP_VERSION, 0, 2), (STEP_FRAME_BYTES, 0, 1),
                         (STEP_FRAME_BYTES, 0, FRAME_BYTES), (STEP_WORD, 1, 3)]))
write("stream_request_fuzzer", "foreign-header", header(version=1, latest=2, words=(0, 0, 2)),
      stream_back(True, requests=2, advance=300000000,
                  steps=[(STEP_MAGIC, 0, 0), (STEP_HEARTBEAT, 0, 5), (STEP_SLOT_COUNT, 0, 4)]))

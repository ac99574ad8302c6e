"""The camera's side of the frame channel, read as the camera reads it: the newest frame by
the sequence-word protocol, from the POSIX shared memory that backs the section."""

import os
import struct

import numpy as np

PATH = "/dev/shm/KestCamera.frames"
CAMERAS = range(1, 9)
MAGIC = 0x4B455354
HEADER_BYTES = 128
SLOTS = 3
FRAME_BYTES = 1920 * 1080 * 4
SECTION_BYTES = HEADER_BYTES + SLOTS * FRAME_BYTES


def path_of(camera):
    """Camera 1 keeps the channel it always had; the others carry their number."""
    return PATH if camera == 1 else f"/dev/shm/KestCamera.{camera}.frames"


def remove(camera=1):
    try:
        os.unlink(path_of(camera))
    except FileNotFoundError:
        pass


def made_whole(camera=1):
    """True once the section is there at its full size with the whole header written: a
    camera that is creating it has done so."""
    try:
        if os.stat(path_of(camera)).st_size != SECTION_BYTES:
            return False
        section = _section(camera)
        return struct.unpack_from("<IIII", section, 0) == (MAGIC, 2, SLOTS, FRAME_BYTES)
    except (FileNotFoundError, ValueError):
        return False


def _section(camera):
    return np.memmap(path_of(camera), dtype=np.uint8, mode="r", shape=(SECTION_BYTES,))


def latest_sequence(camera=1):
    section = _section(camera)
    return struct.unpack_from("<Q", section, 16)[0]


def read_latest(camera=1):
    """(sequence, stamp, frame as a 1080 x 1920 x 4 BGRA array) of camera `camera`'s newest
    whole frame."""
    section = _section(camera)
    for _ in range(100):
        magic, version, slots, frame_bytes, sequence = struct.unpack_from("<IIIIQ", section, 0)
        assert (magic, version, slots, frame_bytes) == (MAGIC, 2, SLOTS, FRAME_BYTES)
        assert sequence != 0, "nothing was published"
        record = 32 + (sequence % SLOTS) * 32
        word, = struct.unpack_from("<Q", section, record)
        start = HEADER_BYTES + (sequence % SLOTS) * FRAME_BYTES
        frame = np.array(section[start:start + FRAME_BYTES]).reshape(1080, 1920, 4)
        again, stamp = struct.unpack_from("<QQ", section, record)
        if word % 2 == 0 and again == word:
            return sequence, stamp, frame
    raise AssertionError("the producer kept rewriting the slot")


def write_foreign_header(version):
    """A section that a producer of another layout made: the magic with another version."""
    remove()
    with open(PATH, "wb") as section:
        section.write(struct.pack("<IIII", MAGIC, version, SLOTS, FRAME_BYTES))
        section.truncate(SECTION_BYTES)
    os.chmod(PATH, 0o660)


def write_version_in_place(version):
    with open(PATH, "r+b") as section:
        section.seek(4)
        section.write(struct.pack("<I", version))

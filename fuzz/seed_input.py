"""What the seed-corpus writers share: an input's back, and where each seed goes.

The targets read their inputs through libFuzzer's FuzzedDataProvider: raw bytes from the
front, numbers and choices from the back, most significant byte first. Each seed is
"front bytes" plus "what the back yields, in the order consumed".
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


class Back:
    """The back of an input, in the order the target consumes it."""

    def __init__(self):
        self.consumed = bytearray()

    def u8(self, value):
        self.consumed.append(value & 0xFF)
        return self

    def u16(self, value):
        self.consumed += struct.pack(">H", value)
        return self

    def u32(self, value):
        self.consumed += struct.pack(">I", value)
        return self

    def u64(self, value):
        self.consumed += struct.pack(">Q", value)
        return self

    def bytes(self):
        return bytes(reversed(self.consumed))


def write(target, name, front, back):
    """Writes fuzz/corpus/<target>/<name>."""
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as seed:
        seed.write(front + back.bytes())

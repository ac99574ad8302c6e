"""What the Windows release must hold, for the checks of the ZIP and of the installation."""

import pathlib

HERE = pathlib.Path(__file__).resolve().parent


def expected_files(version):
    """The release's files as '/'-separated paths relative to its folder."""
    files = set()
    for line in (HERE / "release_files.txt").read_text().splitlines():
        line = line.strip()
        if line and not line.startswith("#"):
            files.add(line.replace("@VERSION@", version))
    return files


def debug_link(binary):
    """The file name and CRC-32 that a PE file's .gnu_debuglink section names, or None."""
    data = binary if isinstance(binary, bytes) else pathlib.Path(binary).read_bytes()
    pe = int.from_bytes(data[0x3C:0x40], "little")
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    coff = pe + 4
    sections = int.from_bytes(data[coff + 2:coff + 4], "little")
    symbols = int.from_bytes(data[coff + 8:coff + 12], "little")
    symbol_count = int.from_bytes(data[coff + 12:coff + 16], "little")
    table = coff + 20 + int.from_bytes(data[coff + 16:coff + 18], "little")
    strings = symbols + 18 * symbol_count
    for index in range(sections):
        header = data[table + 40 * index:table + 40 * (index + 1)]
        name = header[:8].rstrip(b"\0")
        # Names longer than eight bytes live in the string table, as "/offset".
        if name.startswith(b"/"):
            start = strings + int(name[1:])
            name = data[start:data.index(b"\0", start)]
        if name != b".gnu_debuglink":
            continue
        size = int.from_bytes(header[16:20], "little")
        offset = int.from_bytes(header[20:24], "little")
        content = data[offset:offset + size]
        end = content.index(b"\0")
        crc_at = (end + 4) & ~3
        return content[:end].decode(), int.from_bytes(content[crc_at:crc_at + 4], "little")
    return None

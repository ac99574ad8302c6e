#!/usr/bin/env python3
"""Relabels a staged release as an older version of the same sources, for the installer
test's update over an older release: only the places that carry the version change.

  relabel_release.py STAGING_FOLDER VERSION OLDER_VERSION

Each tool (kest-*.exe) holds its version text once, between NULs; KestCamera.dll holds it
twice in UTF-16 (FileVersion, ProductVersion) and as numbers in its VS_FIXEDFILEINFO;
README.txt and the SDK's CMake package name it in text; the Python wheel in its name, its
dist-info folder, its metadata and its record, which is written anew with the new files'
hashes. Both versions must have the same length, so that no offset in a binary moves.
Afterwards no staged file may name the version any more.
"""
import base64
import hashlib
import pathlib
import struct
import sys
import zipfile

FIXED_FILE_INFO_SIGNATURE = struct.pack("<I", 0xFEEF04BD)


def numbers(version):
    major, minor, patch = (int(part) for part in version.split("."))
    return struct.pack("<IIII", major << 16 | minor, patch << 16, major << 16 | minor, patch << 16)


def replace_exactly(data, old, new, count, what):
    found = data.count(old)
    if found != count:
        sys.exit(f"relabel: {what}: {found} places carry the version, expected {count}")
    return data.replace(old, new)


def relabel_tool(data, version, older):
    return replace_exactly(data, b"\0" + version.encode() + b"\0",
                           b"\0" + older.encode() + b"\0", 1, "a tool's version text")


def relabel_library(data, version, older):
    data = replace_exactly(data, (version + "\0").encode("utf-16-le"),
                           (older + "\0").encode("utf-16-le"), 2, "the version resource's text")
    # VS_FIXEDFILEINFO: the signature, the structure's version, then the file's and the
    # product's version numbers.
    data = replace_exactly(data, FIXED_FILE_INFO_SIGNATURE, FIXED_FILE_INFO_SIGNATURE, 1,
                           "the version resource's numbers")
    at = data.index(FIXED_FILE_INFO_SIGNATURE) + 8
    if data[at:at + 16] != numbers(version):
        sys.exit("relabel: the version resource's numbers are not this version")
    return data[:at] + numbers(older) + data[at + 16:]


def relabel_wheel(path, version, older):
    """Writes the wheel again as the older version's, beside it, and removes this one. Each
    entry keeps its time and attributes, so that every package made from the staged files
    holds the same bytes."""
    renamed = path.with_name(path.name.replace(version, older))
    with zipfile.ZipFile(path) as source:
        entries = [(info, source.read(info)) for info in source.infolist()]
    files = []
    record = None
    for info, data in entries:
        info.filename = info.filename.replace(version, older)
        if info.filename.endswith(".dist-info/RECORD"):
            record = info
            continue
        if info.filename.endswith((".dist-info/METADATA", ".dist-info/WHEEL")):
            data = data.replace(version.encode(), older.encode())
        files.append((info, data))
    if record is None:
        sys.exit(f"relabel: {path.name} has no RECORD")
    lines = []
    for info, data in files:
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        lines.append(f"{info.filename},sha256={digest},{len(data)}")
    lines.append(f"{record.filename},,")
    files.append((record, ("\n".join(lines) + "\n").encode()))
    with zipfile.ZipFile(renamed, "w") as target:
        for info, data in files:
            target.writestr(info, data, compress_type=info.compress_type)
    path.unlink()


def main(staging, version, older):
    if len(version) != len(older):
        sys.exit(f"relabel: {older} and {version} differ in length; pick an older version "
                 "of the same length")
    staging = pathlib.Path(staging)
    relabelled = set()
    for path in sorted(p for p in staging.rglob("*") if p.is_file()):
        if path.name == "KestCamera.dll":
            path.write_bytes(relabel_library(path.read_bytes(), version, older))
        elif path.name.startswith("kest-") and path.suffix == ".exe":
            path.write_bytes(relabel_tool(path.read_bytes(), version, older))
        elif path.name == "README.txt" or path.suffix == ".cmake":
            text = path.read_text()
            if version not in text:
                continue
            path.write_text(text.replace(version, older))
        elif path.suffix == ".whl":
            relabel_wheel(path, version, older)
        else:
            continue
        relabelled.add(path.name)
    expected = {"KestCamera.dll", "kest-feed.exe", "kest-host.exe", "kest-vcam.exe", "README.txt"}
    if not expected <= relabelled:
        sys.exit(f"relabel: relabelled {sorted(relabelled)}, expected {sorted(expected)}")
    for path in staging.rglob("*"):
        if path.is_file():
            data = path.read_bytes()
            if version.encode() in data or version.encode("utf-16-le") in data:
                sys.exit(f"relabel: {path.relative_to(staging)} still names {version}")


if __name__ == "__main__":
    main(*sys.argv[1:])

"""The ZIP holds exactly the release's files, in one folder named for the version: each
binary beside the debug information its debug link names, the repository's LICENSE and a
README of this version, both with Windows line ends, every heading of the README underlined
to its length; and no file, nor any file inside the wheel, holds the path of the source tree
or of the build folder.

    check_zip.py ZIP SOURCE_ROOT BUILD_FOLDER VERSION
"""

import io
import pathlib
import re
import sys
import zipfile
import zlib

from release_files import debug_link, expected_files

BINARIES = ("KestCamera.dll", "kest_producer.dll", "kest-feed.exe", "kest-host.exe",
            "kest-vcam.exe")


def headings_not_underlined(text):
    lines = text.splitlines()
    return [title for title, rule in zip(lines, lines[1:])
            if re.fullmatch(r"=+|-+", rule) and len(rule) != len(title)]


def files_naming(archive, paths):
    """Names of the archive's files, and of the files inside its wheels, holding one of
    `paths`."""
    found = []
    for name in archive.namelist():
        data = archive.read(name)
        members = {name: data}
        if name.endswith(".whl"):
            with zipfile.ZipFile(io.BytesIO(data)) as wheel:
                members = {f"{name}/{inner}": wheel.read(inner) for inner in wheel.namelist()}
        found += [member for member, content in members.items()
                  if any(path in content for path in paths)]
    return found


def main(zip_path, source_root, build_folder, version):
    failures = []
    zip_path = pathlib.Path(zip_path)
    folder = f"KestCamera-{version}-win64"
    if zip_path.name != folder + ".zip":
        failures.append(f"the ZIP is named {zip_path.name}, not {folder}.zip")
    with zipfile.ZipFile(zip_path) as archive:
        entries = [name for name in archive.namelist() if not name.endswith("/")]
        outside = [name for name in entries if not name.startswith(folder + "/")]
        if outside:
            failures.append(f"entries outside {folder}/: {outside}")
        present = {name[len(folder) + 1:] for name in entries if name not in outside}
        expected = expected_files(version)
        for name in sorted(expected - present):
            failures.append(f"missing: {name}")
        for name in sorted(present - expected):
            failures.append(f"not part of the release: {name}")

        def read(name):
            return archive.read(f"{folder}/{name}") if name in present else None

        license_text = read("LICENSE.txt")
        license_lines = (pathlib.Path(source_root) / "LICENSE").read_bytes().splitlines()
        if license_text is not None and license_text != b"\r\n".join(license_lines) + b"\r\n":
            failures.append("LICENSE.txt is not the repository's LICENSE with CRLF line ends")
        readme = read("README.txt")
        if readme is not None:
            if not readme.startswith(f"Kest Camera {version} for Windows".encode()):
                failures.append(f"README.txt does not name version {version}")
            if b"\n" in readme.replace(b"\r\n", b""):
                failures.append("README.txt has line ends other than CRLF")
            for title in headings_not_underlined(readme.decode("utf-8")):
                failures.append(f"README.txt's heading {title!r} is not underlined to its length")
        # Shipped files name sources relative to the tree (-ffile-prefix-map).
        paths = [str(pathlib.Path(folder).resolve()).encode() for folder in (source_root, build_folder)]
        for name in files_naming(archive, paths):
            failures.append(f"{name} holds the build machine's path {paths[0].decode()}")
        for binary in BINARIES:
            data, debug = read(binary), read(binary + ".debug")
            if data is None or debug is None:
                continue
            link = debug_link(data)
            if link is None:
                failures.append(f"{binary} has no debug link")
            elif link != (binary + ".debug", zlib.crc32(debug)):
                failures.append(f"{binary} links {link[0]} with CRC {link[1]:08X}, "
                                f"not its {binary}.debug (CRC {zlib.crc32(debug):08X})")
    for failure in failures:
        print("FAIL:", failure)
    print(f"{zip_path.name}: {len(present)} files" + (", all as expected" if not failures else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

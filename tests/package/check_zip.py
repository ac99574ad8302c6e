"""The ZIP holds exactly the release's files, in one folder named for the version: each
binary beside the debug information its debug link names, the repository's LICENSE and a
README of this version.

    check_zip.py ZIP SOURCE_ROOT VERSION
"""

import pathlib
import sys
import zipfile
import zlib

from release_files import debug_link, expected_files

BINARIES = ("KestCamera.dll", "kest_producer.dll", "kest-feed.exe", "kest-host.exe",
            "kest-vcam.exe")


def main(zip_path, source_root, version):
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
        expected = expected_files(source_root)
        for name in sorted(expected - present):
            failures.append(f"missing: {name}")
        for name in sorted(present - expected):
            failures.append(f"not part of the release: {name}")

        def read(name):
            return archive.read(f"{folder}/{name}") if name in present else None

        license_text = read("LICENSE.txt")
        if license_text is not None and \
                license_text != (pathlib.Path(source_root) / "LICENSE").read_bytes():
            failures.append("LICENSE.txt is not the repository's LICENSE")
        readme = read("README.txt")
        if readme is not None and f"Kest Camera {version} for Windows".encode() not in readme:
            failures.append(f"README.txt does not name version {version}")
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

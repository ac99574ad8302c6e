"""The release's Python wheel: named and tagged for 64-bit Windows, a platform wheel
(Root-Is-Purelib: false, for the DLL inside), its metadata (version, numpy, the Python it
needs, the licence, Windows alone as its system), exactly the package's sources and the release's
kest_producer.dll inside the package; and pip, asked for win_amd64, installs it into a folder
with that DLL byte for byte.

    check_wheel.py ZIP SOURCE_ROOT VERSION WORK_FOLDER
"""

import email.parser
import pathlib
import shutil
import subprocess
import sys
import zipfile

from failures import check, failures


def main(zip_path, source_root, version, work):
    work = pathlib.Path(work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    top = f"KestCamera-{version}-win64/"
    name = f"kestcam-{version}-py3-none-win_amd64.whl"
    with zipfile.ZipFile(zip_path) as archive:
        library = archive.read(top + "kest_producer.dll")
        (work / name).write_bytes(archive.read(top + name))
    wheel_path = work / name
    sources = pathlib.Path(source_root) / "python" / "kestcam"
    package = {f"kestcam/{path.name}": path.read_bytes() for path in sources.glob("*.py")}
    package["kestcam/kest_producer.dll"] = library
    info = f"kestcam-{version}.dist-info/"

    with zipfile.ZipFile(wheel_path) as wheel:
        names = set(wheel.namelist())
        expected = set(package) | {info + part for part in
                                   ("METADATA", "WHEEL", "RECORD", "top_level.txt", "LICENSE")}
        check(names == expected, f"the wheel holds {sorted(names - expected)} too and lacks "
                                 f"{sorted(expected - names)}")
        for member, data in package.items():
            if member in names:
                check(wheel.read(member) == data, f"the wheel's {member} is not the release's")
        tags = email.parser.Parser().parsestr(wheel.read(info + "WHEEL").decode())
        check(tags.get_all("Tag") == ["py3-none-win_amd64"], f"wheel tags {tags.get_all('Tag')}")
        check(tags.get("Root-Is-Purelib") == "false",
              f"WHEEL Root-Is-Purelib: {tags.get('Root-Is-Purelib')!r}")
        metadata = email.parser.Parser().parsestr(wheel.read(info + "METADATA").decode())
    for field, value in (("Name", "kestcam"), ("Version", version), ("License", "MIT"),
                         ("Requires-Python", ">=3.9")):
        check(metadata.get(field) == value, f"METADATA {field}: {metadata.get(field)!r}")
    requires = [entry.replace(" ", "").replace("(", "").replace(")", "")
                for entry in metadata.get_all("Requires-Dist") or []]
    check(requires == ["numpy>=1.21"], f"METADATA Requires-Dist: {requires}")
    systems = [value for value in metadata.get_all("Classifier") or []
               if value.startswith("Operating System ::")]
    check(systems == ["Operating System :: Microsoft :: Windows"],
          f"METADATA names the systems {systems}")

    target = work / "installed"
    result = subprocess.run(
        [sys.executable, "-m", "pip", "install", "--target", str(target), "--platform",
         "win_amd64", "--only-binary=:all:", "--no-deps", "--no-index",
         "--disable-pip-version-check", "--no-cache-dir", "-q", str(wheel_path)],
        capture_output=True, text=True, timeout=300)
    if check(result.returncode == 0, f"pip install --platform win_amd64 exited with "
                                     f"{result.returncode}: {result.stdout}{result.stderr}"):
        installed = target / "kestcam" / "kest_producer.dll"
        check(installed.is_file() and installed.read_bytes() == library,
              "pip did not install the release's kest_producer.dll into kestcam/")
    print(f"{name}: " + ("as expected" if not failures else f"{len(failures)} failures"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

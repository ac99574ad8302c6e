"""The Debian package holds exactly the expected files and links; every relative link of the
pages it installs, and the user unit's documentation, point at a file it installs; its
control data names the package, its version and what it needs (the libraries, and numpy for
the kestcam package); and the Linux wheel of kestcam lies beside it, tagged for Linux.

    check_deb_contents.py DEB EXPECTED_FILES VERSION [PACKAGE DEPENDS...]

PACKAGE (kest-camera by default) is the package's name and DEPENDS the packages its Depends
must name; the wheel is kest-camera's alone.
"""
import io
import pathlib
import posixpath
import re
import subprocess
import sys
import tarfile
import zipfile

LINK = re.compile(r"\]\(([^)#\s]+)(?:#[^)]*)?\)")


def listed_entries(deb):
    listing = subprocess.run(["dpkg-deb", "-c", deb], check=True, capture_output=True,
                             text=True).stdout
    entries = []
    for line in listing.splitlines():
        # mode owner size date time path [-> target]
        fields = line.split(None, 5)
        path = fields[5]
        if fields[0].startswith("d"):
            continue
        entries.append(path[2:] if path.startswith("./") else path)
    return sorted(entries)


def expected_entries(path):
    with open(path, encoding="utf-8") as listing:
        return sorted(line.strip() for line in listing
                      if line.strip() and not line.startswith("#"))


def control_field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", deb, name], check=True, capture_output=True,
                          text=True).stdout.strip()


def installed_texts(deb, suffixes):
    """The text of each installed file whose name ends with one of `suffixes`."""
    tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], check=True,
                         capture_output=True).stdout
    texts = {}
    with tarfile.open(fileobj=io.BytesIO(tar)) as archive:
        for member in archive.getmembers():
            name = member.name[2:] if member.name.startswith("./") else member.name
            if member.isfile() and name.endswith(suffixes):
                texts[name] = archive.extractfile(member).read().decode("utf-8")
    return texts


def broken_links(deb, found):
    """Relative links of the installed pages and the unit's documentation that lead nowhere."""
    present = {entry.split(" -> ")[0] for entry in found}
    problems = []
    for name, text in installed_texts(deb, (".md", ".service")).items():
        if name.endswith(".service"):
            for target in re.findall(r"^Documentation=file:///(\S+)$", text, re.MULTILINE):
                if target not in present:
                    problems.append(f"{name}: Documentation file:///{target} is not installed")
            continue
        for target in LINK.findall(text):
            if re.match(r"^[a-z]+:", target):
                continue
            resolved = posixpath.normpath(posixpath.join(posixpath.dirname(name), target))
            if resolved not in present:
                problems.append(f"{name}: the link {target} leads to no installed file")
    return problems


def wheel_problems(deb, version):
    wheel = pathlib.Path(deb).parent / f"kestcam-{version}-py3-none-linux_x86_64.whl"
    if not wheel.is_file():
        return [f"no {wheel.name} beside the package"]
    with zipfile.ZipFile(wheel) as archive:
        tags = archive.read(f"kestcam-{version}.dist-info/WHEEL").decode()
        names = archive.namelist()
    problems = []
    if "Tag: py3-none-linux_x86_64" not in tags or "Root-Is-Purelib: false" not in tags:
        problems.append(f"{wheel.name} is not a Linux platform wheel:\n{tags}")
    if "kestcam/libkest_producer.so" not in names:
        problems.append(f"{wheel.name} lacks kestcam/libkest_producer.so")
    return problems


def main():
    deb, expected_path, version = sys.argv[1:4]
    package_name = sys.argv[4] if len(sys.argv) > 4 else "kest-camera"
    needed = sys.argv[5:] if len(sys.argv) > 4 else [
        "libc6", "libstdc++6", "libpipewire-0.3-0", "libyuv0", "python3", "python3-numpy",
        "libgstreamer1.0-0", "libgstreamer-plugins-base1.0-0"]
    problems = []
    found, expected = listed_entries(deb), expected_entries(expected_path)
    for entry in sorted(set(expected) - set(found)):
        problems.append(f"missing: {entry}")
    for entry in sorted(set(found) - set(expected)):
        problems.append(f"not expected: {entry}")
    problems += broken_links(deb, found)
    if control_field(deb, "Package") != package_name:
        problems.append(f"Package is not {package_name}")
    if control_field(deb, "Version") != version:
        problems.append(f"Version is not {version}")
    if control_field(deb, "Architecture") != "amd64":
        problems.append("Architecture is not amd64")
    depends = [entry.split()[0] for entry in control_field(deb, "Depends").split(",")]
    for package in needed:
        if package not in depends:
            problems.append(f"Depends lacks {package}: {depends}")
    if package_name == "kest-camera":
        problems += wheel_problems(deb, version)
    for problem in problems:
        print(problem)
    print(f"{len(found)} entries checked against {expected_path}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

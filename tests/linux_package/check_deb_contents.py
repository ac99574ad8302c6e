"""The Debian package holds exactly the expected files and links, and its control data names
the package, its version and the libraries it needs.

    check_deb_contents.py DEB EXPECTED_FILES VERSION
"""
import subprocess
import sys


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


def main():
    deb, expected_path, version = sys.argv[1:4]
    problems = []
    found, expected = listed_entries(deb), expected_entries(expected_path)
    for entry in sorted(set(expected) - set(found)):
        problems.append(f"missing: {entry}")
    for entry in sorted(set(found) - set(expected)):
        problems.append(f"not expected: {entry}")
    if control_field(deb, "Package") != "kest-camera":
        problems.append("Package is not kest-camera")
    if control_field(deb, "Version") != version:
        problems.append(f"Version is not {version}")
    if control_field(deb, "Architecture") != "amd64":
        problems.append("Architecture is not amd64")
    depends = control_field(deb, "Depends")
    for library in ("libc6", "libstdc++6", "libpipewire-0.3-0", "libyuv0", "libgstreamer1.0-0",
                    "libgstreamer-plugins-base1.0-0"):
        if library not in depends:
            problems.append(f"Depends lacks {library}: {depends}")
    for problem in problems:
        print(problem)
    print(f"{len(found)} entries checked against {expected_path}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

"""The installer and uninstaller where things are not as they should be, each case in a fresh
Wine prefix of its own, run silently (a silent run's message is its exit code):

  update      an older release installed and cameras 1 and 2 recorded as kest-vcam records
              them, then this one over it: updated in place, one uninstall entry of this
              version, the class registered with this release's library, the older
              uninstaller told /UPDATE and kest-vcam neither removing nor adding a camera
              (Wine's process trace), both records kept and listed by kest-vcam status;
              then this release once more over itself, the same again; then uninstalled.
  uninstall   uninstalled, then its uninstaller (a copy kept before) run again: it says that
              nothing is installed there and changes nothing. Then installed again with a
              library that no longer loads, so that regsvr32 /u fails: the uninstaller still
              leaves none of the cameras' classes.
  running     kest-feed.exe from the installation runs: the uninstaller, run by README.txt's
              command that waits for it, and the installer both refuse with their own exit
              code and change nothing; once it has ended both work.

    check_installer_faults.py CASE SETUP_EXE ZIP OLDER_SETUP_EXE OLDER_ZIP SOURCE_ROOT
                              VERSION OLDER_VERSION CLSIDS WORK_FOLDER

CLSIDS: every camera's class, camera 1's first, one space apart.
"""

import subprocess
import sys
import time
import zipfile

from check_installer import (INSTALL_DIR, INSTALLED, UNINSTALL_KEY, WINE, Prefix,
                             installed_files, read_log, record_key, started_commands)
from failures import check, failures
from release_files import expected_files

UNINSTALL_ROOTS = (r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall",
                   r"HKLM\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall")
# The installer's own exit codes (packaging/NSIS.template.in).
EXIT_NOT_INSTALLED = 2
EXIT_PROGRAM_RUNNING = 32
# What Windows' documentation says: ERROR_SUCCESS_REBOOT_REQUIRED is a success too.
SUCCESS = (0, 3010)

class Release:
    def __init__(self, setup, zip_path, version):
        self.setup, self.version = setup, version
        with zipfile.ZipFile(zip_path) as archive:
            top = f"KestCamera-{version}-win64/"
            self.files = {name[len(top):]: archive.read(name) for name in archive.namelist()
                          if name.startswith(top) and not name.endswith("/")}


class Case:
    def __init__(self, prefix, release, clsids):
        self.prefix, self.release = prefix, release
        self.class_keys = ["HKLM\\Software\\Classes\\CLSID\\" + clsid for clsid in clsids]
        self.class_key = self.class_keys[0]
        self.folder = prefix.unix_path(INSTALL_DIR)

    def entries(self):
        """The uninstall entries of every program named Kest Camera, in either registry view."""
        found = []
        for root in UNINSTALL_ROOTS:
            code, output = self.prefix.run("reg", "query", root)
            if code != 0:
                continue
            # Subkeys come as full names: HKEY_LOCAL_MACHINE\...\Uninstall\<name>.
            for line in output.splitlines():
                parts = line.strip().split("\\")
                if len(parts) == root.count("\\") + 2 and parts[0] == "HKEY_LOCAL_MACHINE":
                    key = root + "\\" + parts[-1]
                    name = self.prefix.reg_value(key, "DisplayName")
                    if name and name.startswith("Kest Camera"):
                        found.append(key)
        return found

    def install(self, release):
        code, output = self.prefix.run(release.setup, "/S")
        return code, output

    def uninstall(self):
        code, output = self.prefix.run(INSTALL_DIR + "\\uninstall.exe", "/S")
        # NSIS's uninstaller goes on as a copy of itself; its last step removes the entry.
        if code in SUCCESS:
            check(self.prefix.wait_until(lambda: not self.prefix.key_exists(UNINSTALL_KEY)),
                  "the uninstaller did not finish within two minutes")
        return code, output

    def uninstall_in_place(self, uninstaller, folder):
        """An uninstaller run as deployment tools run it, so that its own exit code comes
        back: "_?=" and the folder, unquoted, last on its command line."""
        return self.prefix.run_script([f'"{uninstaller}" /S _?={folder}'])

    def documented_uninstall(self):
        """README.txt's command that uninstalls silently and waits, as a console runs it."""
        readme = (self.folder / "README.txt").read_text(encoding="utf-8").splitlines()
        (line,) = [line.strip() for line in readme if line.strip().startswith('start "" /wait ')]
        return self.prefix.run_script([line])

    def state(self):
        """Everything an installation consists of, to compare before and after."""
        files = {}
        if self.folder.is_dir():
            for name in installed_files(self.folder):
                files[name] = (self.folder / name).read_bytes()
        registered = self.prefix.reg_value(self.class_key + "\\InprocServer32")
        return files, registered, self.entries()

    def check_installed(self, release, what):
        """`release` fully installed, and nothing else."""
        files, registered, entries = self.state()
        names = set(files) - {"uninstall.exe", "install.log"}
        expected = expected_files(release.version)
        check(names == expected,
              f"{what}: files missing {sorted(expected - names)}, "
              f"left over {sorted(names - expected)}")
        for name in sorted(names & set(release.files)):
            check(files[name] == release.files[name], f"{what}: {name} is not {release.version}'s")
        check("uninstall.exe" in files, f"{what}: no uninstall.exe")
        library = INSTALL_DIR + "\\KestCamera.dll"
        check(registered == library, f"{what}: the class is registered with {registered!r}")
        check(entries == [UNINSTALL_KEY], f"{what}: uninstall entries {entries}")
        version = self.prefix.reg_value(UNINSTALL_KEY, "DisplayVersion")
        check(version == release.version, f"{what}: the entry says version {version!r}")
        code, output = self.prefix.run(INSTALL_DIR + "\\kest-vcam.exe", "--version")
        check((code, output) == (0, f"kest-vcam {release.version}\n"),
              f"{what}: kest-vcam --version: {code}: {output!r}")

    def check_removed(self, what):
        files, registered, entries = self.state()
        check(not self.folder.exists(), f"{what}: {INSTALL_DIR} is left with {sorted(files)}")
        check(registered is None, f"{what}: the class is left registered with {registered!r}")
        left = [key for key in self.class_keys if self.prefix.key_exists(key)]
        check(left == [], f"{what}: the class keys {left} are left")
        check(entries == [], f"{what}: uninstall entries {entries} are left")


VCAM = INSTALL_DIR + "\\kest-vcam.exe"
# Cameras 1 and 2 as kest-vcam add --all-users records them on Windows 11 (Wine cannot add
# them): camera 1, which the installer adds, and camera 2, which a user added since.
CAMERAS = ((1, "Kest Camera"), (2, "Kest Camera 2"))


def record_cameras(case):
    for camera, name in CAMERAS:
        for value, kind, data in (("FriendlyName", "REG_SZ", name),
                                  ("Lifetime", "REG_DWORD", "1")):
            code, output = case.prefix.run("reg", "add", record_key(camera), "/v", value, "/t",
                                           kind, "/d", data, "/f")
            check(code == 0, f"reg add {record_key(camera)} {value}: {code}: {output}")


def check_cameras_kept(case, trace, what):
    """An update keeps the user's cameras: its earlier uninstaller is told so, kest-vcam
    neither removes nor adds one, and both records stay, listed by status."""
    uninstalls = started_commands(trace, INSTALL_DIR + "\\uninstall.exe")
    check(len(uninstalls) == 1 and " /UPDATE " in uninstalls[0],
          f"{what}: the earlier uninstaller ran as {uninstalls}, not once with /UPDATE")
    check(started_commands(trace, VCAM) == [],
          f"{what}: kest-vcam ran as {started_commands(trace, VCAM)}")
    recorded = [camera for camera, _ in CAMERAS if case.prefix.key_exists(record_key(camera))]
    check(recorded == [1, 2], f"{what}: only cameras {recorded} kept their records")
    log = read_log(case.folder)
    check('Kept the virtual camera "Kest Camera", added for all users before' in log,
          f"{what}: install.log does not say that camera 1 was kept:\n{log}")
    code, output = case.prefix.run(VCAM, "status")
    library = INSTALL_DIR + "\\KestCamera.dll"
    for (camera, name), key in zip(CAMERAS, case.class_keys):
        clsid = key.rsplit("\\", 1)[1]
        line = (f'virtual camera {camera}: "{name}" for all users, class {clsid} '
                f"registered, {library}, library check: passes\n")
        check(line in output, f"{what}: kest-vcam status does not list {line.strip()!r}:\n"
                              f"{output}")


def update(case, release, older):
    code, output = case.install(older)
    if not check(code == INSTALLED, f"installing {older.version} exited with {code}: {output}"):
        return
    case.check_installed(older, f"{older.version} installed")
    record_cameras(case)
    # Camera 1 recorded: the installer keeps it rather than adding it, so it does not end
    # with the code of an installation without its camera.
    code, trace = case.prefix.run(release.setup, "/S", debug="-all,+process")
    check(code == 0, f"the update to {release.version} exited with {code}")
    case.check_installed(release, f"updated from {older.version}")
    check_cameras_kept(case, trace, f"updated from {older.version}")
    older_library = older.files["KestCamera.dll"]
    check((case.folder / "KestCamera.dll").read_bytes() != older_library,
          "the older release's library is still in place")
    log = read_log(case.folder)
    check(f"It replaced Kest Camera {older.version} (its uninstaller's exit code: 0)" in log,
          f"install.log of the update does not name the replaced release:\n{log}")

    code, trace = case.prefix.run(release.setup, "/S", debug="-all,+process")
    check(code == 0, f"installing {release.version} again exited with {code}")
    case.check_installed(release, f"{release.version} installed over itself")
    check_cameras_kept(case, trace, f"{release.version} installed over itself")
    log = read_log(case.folder)
    check(f"It replaced Kest Camera {release.version} (its uninstaller's exit code: 0)" in log,
          f"install.log of the second install does not name the replaced release:\n{log}")

    code, output = case.uninstall()
    check(code in SUCCESS, f"the uninstall after the update exited with {code}: {output}")
    case.check_removed("uninstalled after the update")


def uninstall_twice(case, release):
    code, output = case.install(release)
    if not check(code == INSTALLED, f"the install exited with {code}: {output}"):
        return
    # A copy of the uninstaller outside the installation, as a user may have kept one.
    kept = r"C:\users\Public\kest-uninstall-copy.exe"
    (case.prefix.unix_path(kept)).write_bytes((case.folder / "uninstall.exe").read_bytes())
    code, output = case.uninstall()
    check(code in SUCCESS, f"the uninstall exited with {code}: {output}")
    case.check_removed("uninstalled")

    code, output = case.uninstall_in_place(kept, INSTALL_DIR)
    check(code == EXIT_NOT_INSTALLED,
          f"the second uninstall exited with {code}, not {EXIT_NOT_INSTALLED}: {output}")
    case.check_removed("uninstalled twice")

    # Nor may a stray uninstaller take away an installation that is not its folder's.
    code, output = case.install(release)
    check(code == INSTALLED, f"installing again exited with {code}: {output}")
    code, output = case.uninstall_in_place(kept, r"C:\users\Public")
    check(code == EXIT_NOT_INSTALLED,
          f"an uninstaller outside the installation exited with {code}: {output}")
    case.check_installed(release, "after an uninstaller outside the installation ran")

    # A library that no longer loads cannot unregister itself: every camera's class goes
    # all the same.
    library = case.folder / "KestCamera.dll"
    library.write_bytes(b"not a library" * 64)
    left = [key for key in case.class_keys if case.prefix.key_exists(key)]
    check(left == case.class_keys, f"before the uninstall only {left} are registered")
    code, output = case.prefix.run("regsvr32", "/s", "/u", INSTALL_DIR + "\\KestCamera.dll")
    check(code != 0, f"regsvr32 /u of the damaged library exited with {code}: {output}")
    code, output = case.uninstall()
    check(code in SUCCESS, f"the uninstall with a damaged library exited with {code}: {output}")
    case.check_removed("uninstalled with a damaged library")


def program_running(case, release):
    code, output = case.install(release)
    if not check(code == INSTALLED, f"the install exited with {code}: {output}"):
        return
    before = case.state()
    feed = subprocess.Popen([WINE, INSTALL_DIR + "\\kest-feed.exe", "--seconds", "300"],
                            env=case.prefix.env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # Running for sure once the installed camera shows its frames.
        for attempt in range(20):
            code, output = case.prefix.run(INSTALL_DIR + "\\kest-host.exe", "--seconds", "0.5",
                                           "--no-progress")
            new = [line for line in output.splitlines() if line.startswith("new frames: ")]
            if feed.poll() is not None or (new and new[0] != "new frames: 0"):
                break
        if not check(feed.poll() is None, "kest-feed.exe did not keep running"):
            return
        code, output = case.documented_uninstall()
        check(code == EXIT_PROGRAM_RUNNING,
              f"the uninstall beside a running kest-feed.exe exited with {code}: {output}")
        check(case.state() == before, "the refused uninstall changed the installation")
        code, output = case.install(release)
        check(code == EXIT_PROGRAM_RUNNING,
              f"the install beside a running kest-feed.exe exited with {code}: {output}")
        check(case.state() == before, "the refused install changed the installation")
        check(feed.poll() is None, "kest-feed.exe was ended")
    finally:
        feed.kill()
        feed.wait()
    code, output = case.install(release)
    check(code == INSTALLED, f"the install after kest-feed.exe ended exited with {code}: {output}")
    case.check_installed(release, "installed after kest-feed.exe ended")
    code, output = case.uninstall()
    check(code in SUCCESS, f"the uninstall after kest-feed.exe ended exited with {code}: {output}")
    case.check_removed("uninstalled after kest-feed.exe ended")


def main(name, setup, zip_path, older_setup, older_zip, source_root, version, older_version,
         clsids, work):
    release = Release(setup, zip_path, version)
    prefix = Prefix(f"{work}/{name}/wineprefix")
    try:
        code, output = prefix.run("wineboot", "-i")
        if not check(code == 0, f"wineboot -i exited with {code}: {output}"):
            return 1
        case = Case(prefix, release, clsids.split())
        if name == "update":
            update(case, release, Release(older_setup, older_zip, older_version))
        elif name == "uninstall":
            uninstall_twice(case, release)
        elif name == "running":
            program_running(case, release)
        else:
            check(False, f"no case {name}")
    finally:
        prefix.close()
    print(f"installer faults, {name}: " +
          ("all as expected" if not failures else f"{len(failures)} failures"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

"""The installer, run silently in a fresh Wine prefix of its own (its own wineserver, never
the lane's shared prefix): no folder outside Program Files; the release's files under
Program Files\\Kest Camera, the same bytes as the ZIP's; the class registered with the
installed library's path; the uninstall entry of this version; install.log saying what
became of the virtual camera; an update by the same installer; the installed tools run
(kest-vcam status, kest-host against the installed camera). Then the uninstaller, run
silently, leaves neither the files, nor the class key, nor the uninstall entry.

    check_installer.py SETUP_EXE ZIP SOURCE_ROOT VERSION CLSID WORK_FOLDER
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

from release_files import expected_files

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
INSTALL_DIR = r"C:\Program Files\Kest Camera"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kest Camera"

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)
    return condition


class Prefix:
    """A Wine prefix made for this test alone. Its wineserver stays for the test's length,
    so that each program does not start Wine's services again, and ends with it."""

    def __init__(self, folder):
        self.folder = pathlib.Path(folder)
        shutil.rmtree(self.folder, ignore_errors=True)
        self.folder.parent.mkdir(parents=True, exist_ok=True)
        self.env = dict(os.environ, WINEPREFIX=str(self.folder), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.env.pop("DISPLAY", None)
        self.folder.mkdir()
        subprocess.run([WINESERVER, "-p"], env=self.env, timeout=60, check=False,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def run(self, *arguments, timeout=300):
        # Output into a file, not a pipe: Wine's services, started by the first program,
        # would hold a pipe open for as long as the wineserver lives.
        with tempfile.TemporaryFile() as output:
            result = subprocess.run([WINE, *arguments], env=self.env, stdout=output,
                                    stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                    timeout=timeout)
            output.seek(0)
            text = output.read().decode("utf-8", "replace")
        return result.returncode, text.replace("\r\n", "\n")

    def wait_until(self, done, seconds=120):
        """Polls `done` until it holds: NSIS's uninstaller goes on as a copy of itself after
        the program started has exited."""
        deadline = time.monotonic() + seconds
        while not done():
            if time.monotonic() > deadline:
                return False
            time.sleep(0.5)
        return True

    def close(self):
        subprocess.run([WINESERVER, "-k"], env=self.env, timeout=60, check=False)

    def reg_value(self, key, name=None):
        """The data of a registry value, or None when it is not there."""
        code, output = self.run("reg", "query", key, *(["/v", name] if name else ["/ve"]))
        if code != 0:
            return None
        for line in output.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) == 3 and parts[1].startswith("REG_"):
                return parts[2]
        return ""

    def key_exists(self, key):
        return self.run("reg", "query", key)[0] == 0

    def unix_path(self, windows_path):
        assert windows_path.startswith("C:\\")
        return self.folder / "drive_c" / windows_path[3:].replace("\\", "/")


def installed_files(folder):
    return {path.relative_to(folder).as_posix() for path in folder.rglob("*") if path.is_file()}


def read_log(folder):
    log = folder / "install.log"
    return log.read_bytes().decode("utf-16") if log.is_file() else ""


def main(setup, zip_path, source_root, version, clsid, work):
    release = expected_files(source_root)
    class_key = "HKLM\\Software\\Classes\\CLSID\\" + clsid
    prefix = Prefix(pathlib.Path(work) / "wineprefix")
    try:
        code, output = prefix.run("wineboot", "-i")
        if not check(code == 0, f"wineboot -i exited with {code}: {output}"):
            return 1

        # The service loads the library from the installation: a folder that users may
        # change is refused before anything is written.
        code, output = prefix.run(setup, "/S", r"/D=C:\users\Public\KestCamera")
        check(code == 2, f"the install into a users' folder exited with {code}: {output}")
        check(not prefix.unix_path(r"C:\users\Public\KestCamera").exists()
              and not prefix.key_exists(UNINSTALL_KEY),
              "the install into a users' folder was not refused")

        code, output = prefix.run(setup, "/S")
        check(code == 0, f"the silent install exited with {code}: {output}")
        folder = prefix.unix_path(INSTALL_DIR)
        present = installed_files(folder) if folder.is_dir() else set()
        for name in sorted(release - present):
            check(False, f"not installed: {name}")
        for name in sorted(present - release - {"uninstall.exe", "install.log"}):
            check(False, f"installed but not part of the release: {name}")
        check("uninstall.exe" in present, "no uninstall.exe")
        with zipfile.ZipFile(zip_path) as archive:
            top = f"KestCamera-{version}-win64/"
            for name in sorted(release & present):
                check((folder / name).read_bytes() == archive.read(top + name),
                      f"{name} differs from the ZIP's")

        library = INSTALL_DIR + "\\KestCamera.dll"
        check(prefix.reg_value(class_key) == "Kest Camera Source",
              f"{class_key} has no friendly name")
        registered = prefix.reg_value(class_key + "\\InprocServer32")
        check(registered == library, f"the class is registered with {registered!r}, not {library}")
        check(prefix.reg_value(class_key + "\\InprocServer32", "ThreadingModel") == "Both",
              "ThreadingModel is not Both")
        for name, data in (("DisplayVersion", version), ("DisplayName", "Kest Camera"),
                           ("InstallLocation", INSTALL_DIR),
                           ("UninstallString", f'"{INSTALL_DIR}\\uninstall.exe"'),
                           ("QuietUninstallString", f'"{INSTALL_DIR}\\uninstall.exe" /S')):
            value = prefix.reg_value(UNINSTALL_KEY, name)
            check(value == data, f"uninstall entry {name} is {value!r}, not {data!r}")

        log = read_log(folder)
        print("install.log:\n" + log.strip())
        check(f"Kest Camera {version} installed in {INSTALL_DIR}" in log,
              "install.log does not name the version and the folder")
        check(f"Registered the camera class Software\\Classes\\CLSID\\{clsid} with {library}" in log,
              "install.log does not report the registration")
        added = [line for line in log.splitlines() if line.startswith("kest-vcam add --all-users: exit code ")]
        if check(len(added) == 1, "install.log does not give kest-vcam add's exit code"):
            exit_code = added[0].split("exit code ")[1].split(":")[0]
            # Wine has no virtual-camera support: the installer must say so and go on.
            sensor_group = prefix.unix_path(r"C:\windows\system32\mfsensorgroup.dll")
            if not sensor_group.exists():
                check(exit_code != "0", "kest-vcam add succeeded without mfsensorgroup.dll")
            if exit_code != "0":
                check("The virtual camera was not added; the rest of the installation stands" in log,
                      "install.log does not say that the virtual camera was not added")

        # The same release again, as an update: the installed one's uninstaller goes first.
        code, output = prefix.run(setup, "/S")
        check(code == 0, f"the silent update exited with {code}: {output}")
        log = read_log(folder)
        check(f"It replaced Kest Camera {version} (its uninstaller's exit code: 0)" in log,
              f"install.log of the update does not report the replaced version:\n{log}")
        check(release <= installed_files(folder), "the update left files out")
        registered = prefix.reg_value(class_key + "\\InprocServer32")
        check(registered == library, f"after the update the class is registered with {registered!r}")

        vcam = INSTALL_DIR + "\\kest-vcam.exe"
        code, output = prefix.run(vcam, "status")
        print(f"kest-vcam status: exit code {code}:\n{output.strip()}")
        # 0 with the virtual-camera API, 3 without it (Wine): either way the installed
        # library passes what the Frame Server's service account needs.
        check(code in (0, 3), f"kest-vcam status exited with {code}")
        check(f"camera class: registered, {library}\n" in output,
              "kest-vcam status does not name the installed library")
        check("library check: passes\n" in output,
              "the installed library does not pass kest-vcam's check")
        code, output = prefix.run(vcam, "--version")
        check((code, output) == (0, f"kest-vcam {version}\n"),
              f"kest-vcam --version: {code}: {output!r}")
        # The installed camera, loaded from beside kest-host, delivers its samples.
        code, output = prefix.run(INSTALL_DIR + "\\kest-host.exe", "--seconds", "0.25",
                                  "--no-progress")
        check(code == 0 and "samples: 15" in output and "DllCanUnloadNow: S_OK" in output,
              f"kest-host on the installed camera: {code}: {output}")

        code, output = prefix.run(INSTALL_DIR + "\\uninstall.exe", "/S")
        check(code == 0, f"the silent uninstall exited with {code}: {output}")
        # Its last step removes the uninstall entry.
        check(prefix.wait_until(lambda: not prefix.key_exists(UNINSTALL_KEY)),
              "the uninstaller did not finish within two minutes")
        left = installed_files(folder) if folder.exists() else set()
        check(not folder.exists(), f"the uninstaller left {INSTALL_DIR}: {sorted(left)}")
        check(not prefix.key_exists(class_key), f"the uninstaller left {class_key}")
        check(not prefix.key_exists(UNINSTALL_KEY), f"the uninstaller left {UNINSTALL_KEY}")
    finally:
        prefix.close()
    print("installer: " + ("all as expected" if not failures else f"{len(failures)} failures"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

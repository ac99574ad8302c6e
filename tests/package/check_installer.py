"""The installer, run silently in a fresh Wine prefix of its own (its own wineserver, never
the lane's shared prefix): no folder outside Program Files (nor Program Files (x86)); the
release's files under Program Files\\Kest Camera, the same bytes as the ZIP's; the class
registered with the installed library's path; the uninstall entry of this version; the
folder on the machine's PATH; the Start-menu folder; install.log saying what became of the
virtual camera, which Wine cannot add, and the exit code that says so; an update by the same
installer with /NOPATH, which leaves the folder off PATH; the installed tools run (kest-vcam
status, which lists cameras 1 and 2 as recorded with their classes at the installed
library, and kest-host against the installed camera). Then the uninstall entry's
QuietUninstallString, run as it is, returns only once the uninstall is done, having had
kest-vcam remove every recorded camera (remove --all, seen in Wine's process trace): no files but
its own uninstall.exe, which README.txt's line then removes with the folder, no class key, no
uninstall entry, no Start-menu folder, no PATH entry, and no placeholder picture of
kest-vcam placeholder's in the program data folder (which the update kept).

    check_installer.py SETUP_EXE ZIP SOURCE_ROOT VERSION CLSID WORK_FOLDER
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

from failures import check, failures
from release_files import expected_files

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
INSTALL_DIR = r"C:\Program Files\Kest Camera"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kest Camera"
ENVIRONMENT_KEY = r"HKLM\System\CurrentControlSet\Control\Session Manager\Environment"
START_MENU = r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Kest Camera"
# Where kest-vcam records each camera it added for all users (tools/kest_vcam/camera_record.h).
RECORD_KEY = r"HKLM\SOFTWARE\Kest Camera\Virtual Camera"
# Where kest-vcam placeholder writes each camera's picture (picture/placeholder_location.h).
PLACEHOLDER_FOLDER = r"C:\ProgramData\Kest Camera"
# Camera 2's class (server/camera_source_clsid.h).
CAMERA_2_CLSID = "{58F73160-5FB0-406E-8CA9-49A70DF7E3C8}"
# The installer's exit code for an installation without the virtual camera
# (packaging/NSIS.template.in): Wine has no virtual-camera API, so every whole install ends so.
INSTALLED = 50

class Prefix:
    """A Wine prefix made for this test alone. Its wineserver stays for the test's length,
    so that each program does not start Wine's services again, and ends with it."""

    def __init__(self, folder):
        self.folder = pathlib.Path(folder)
        shutil.rmtree(self.folder, ignore_errors=True)
        self.folder.parent.mkdir(parents=True, exist_ok=True)
        # No menu entries of the installer's shortcuts on the machine running the test.
        self.env = dict(os.environ, WINEPREFIX=str(self.folder), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        self.env.pop("DISPLAY", None)
        self.folder.mkdir()
        subprocess.run([WINESERVER, "-p"], env=self.env, timeout=60, check=False,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def run(self, *arguments, timeout=300, debug=None):
        """`debug`: the WINEDEBUG channels of this run and the programs it starts."""
        env = dict(self.env, WINEDEBUG=debug) if debug else self.env
        # Output into a file, not a pipe: Wine's services, started by the first program,
        # would hold a pipe open for as long as the wineserver lives.
        with tempfile.TemporaryFile() as output:
            result = subprocess.run([WINE, *arguments], env=env, stdout=output,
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

    def on_path(self, folder):
        entries = (self.reg_value(ENVIRONMENT_KEY, "Path") or "").split(";")
        return folder.lower() in (entry.lower() for entry in entries)

    def run_script(self, lines, debug=None):
        """Runs `lines` as a .cmd script, which ends with the exit code of its last command."""
        script = r"C:\users\Public\kest-script.cmd"
        self.unix_path(script).write_text(
            "".join(f"@{line}\r\n" for line in lines) + "@exit /b %errorlevel%\r\n")
        return self.run("cmd", "/c", script, debug=debug)

    def key_exists(self, key):
        return self.run("reg", "query", key)[0] == 0

    def windows_path(self, unix_path):
        """A file of this machine as Wine's Z: drive shows it."""
        return "Z:" + str(pathlib.Path(unix_path).resolve()).replace("/", "\\")

    def unix_path(self, windows_path):
        assert windows_path.startswith("C:\\")
        return self.folder / "drive_c" / windows_path[3:].replace("\\", "/")


def installed_files(folder):
    return {path.relative_to(folder).as_posix() for path in folder.rglob("*") if path.is_file()}


def read_log(folder):
    log = folder / "install.log"
    return log.read_bytes().decode("utf-16") if log.is_file() else ""


def shortcut_names(link):
    """Whether a .lnk file names each of `names`, in either of the encodings it may use."""
    data = link.read_bytes() if link.is_file() else b""
    return lambda *names: all(name.encode("utf-16-le") in data or name.encode() in data
                              for name in names)


def record_key(camera):
    return RECORD_KEY if camera == 1 else f"{RECORD_KEY} {camera}"


def started_commands(trace, program):
    """The command lines of the processes of `program` that Wine's process trace saw started
    (not those that only pass it on, as nsExec's helper does)."""
    pattern = re.compile(r'CreateProcessInternalW app .* cmdline L"(.*)"$')
    commands = []
    for line in trace.splitlines():
        found = pattern.search(line)
        if found:
            command = re.sub(r"\\(.)", r"\1", found.group(1))
            if command.startswith((f'"{program}"', program)):
                commands.append(command)
    return commands


def main(setup, zip_path, source_root, version, clsid, work):
    release = expected_files(version)
    class_key = "HKLM\\Software\\Classes\\CLSID\\" + clsid
    prefix = Prefix(pathlib.Path(work) / "wineprefix")
    try:
        code, output = prefix.run("wineboot", "-i")
        if not check(code == 0, f"wineboot -i exited with {code}: {output}"):
            return 1

        # The service loads the library from the installation: a folder that users may
        # change is refused before anything is written.
        for refused in (r"C:\users\Public\KestCamera", r"C:\Program Files (x86)\Kest Camera"):
            # Unquoted, as NSIS needs it: Wine would quote an argument that has spaces.
            code, output = prefix.run_script([f'"{prefix.windows_path(setup)}" /S /D={refused}'])
            check(code == 2, f"the install into {refused} exited with {code}: {output}")
            check(not prefix.unix_path(refused).exists() and not prefix.key_exists(UNINSTALL_KEY),
                  f"the install into {refused} was not refused")

        code, output = prefix.run(setup, "/S")
        check(code == INSTALLED, f"the silent install exited with {code}, not {INSTALLED} "
                                 f"(installed without the virtual camera): {output}")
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
                           ("QuietUninstallString",
                            f'"{INSTALL_DIR}\\uninstall.exe" /S _?={INSTALL_DIR}'),
                           ("DisplayIcon", f"{INSTALL_DIR}\\uninstall.exe,0")):
            value = prefix.reg_value(UNINSTALL_KEY, name)
            check(value == data, f"uninstall entry {name} is {value!r}, not {data!r}")
        size = prefix.reg_value(UNINSTALL_KEY, "EstimatedSize") or "0x0"
        check(int(size, 16) * 1024 >= sum((folder / name).stat().st_size for name in release),
              f"uninstall entry EstimatedSize {size} KiB is less than the files")

        check(prefix.on_path(INSTALL_DIR), f"{INSTALL_DIR} is not on the machine's PATH")
        menu = prefix.unix_path(START_MENU)
        status = shortcut_names(menu / "Kest Camera status.lnk")
        check(status("cmd.exe", f'/k ""{INSTALL_DIR}\\kest-vcam.exe" status"'),
              "no Start-menu shortcut \"Kest Camera status\" that runs kest-vcam status in cmd")
        check(shortcut_names(menu / "README.lnk")("README.txt"),
              "no Start-menu shortcut to README.txt")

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

        # Camera 2's own placeholder picture, which an update keeps and the uninstall removes.
        picture = pathlib.Path(source_root) / "docs" / "demo" / "2-live.png"
        placeholder = prefix.unix_path(PLACEHOLDER_FOLDER + "\\placeholder-2.bgra")
        code, output = prefix.run(INSTALL_DIR + "\\kest-vcam.exe", "placeholder", "--camera", "2",
                                  prefix.windows_path(picture))
        check(code == 0 and placeholder.is_file(),
              f"kest-vcam placeholder --camera 2: exit code {code}: {output}")

        # The same release again, as an update: the installed one's uninstaller goes first,
        # and takes the folder off PATH, where /NOPATH leaves it.
        code, output = prefix.run(setup, "/S", "/NOPATH")
        check(code == INSTALLED, f"the silent update exited with {code}: {output}")
        check(not prefix.on_path(INSTALL_DIR), f"after an update with /NOPATH {INSTALL_DIR} is "
                                               "on PATH")
        log = read_log(folder)
        check(f"It replaced Kest Camera {version} (its uninstaller's exit code: 0)" in log,
              f"install.log of the update does not report the replaced version:\n{log}")
        check(release <= installed_files(folder), "the update left files out")
        check(placeholder.is_file(), "the update removed camera 2's placeholder picture")
        registered = prefix.reg_value(class_key + "\\InprocServer32")
        check(registered == library, f"after the update the class is registered with {registered!r}")

        # Two cameras recorded as kest-vcam add --all-users and add --camera 2 --all-users
        # record them on Windows 11 (Wine cannot add them): camera 1, which the installer
        # adds, and camera 2, which a user added since.
        for camera, name in ((1, "Kest Camera"), (2, "Kest Camera 2")):
            for value, kind, data in (("FriendlyName", "REG_SZ", name),
                                      ("Lifetime", "REG_DWORD", "1")):
                code, output = prefix.run("reg", "add", record_key(camera), "/v", value, "/t", kind,
                                          "/d", data, "/f")
                check(code == 0, f"reg add {record_key(camera)} {value}: {code}: {output}")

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
        for camera, name, camera_clsid in ((1, "Kest Camera", clsid), (2, "Kest Camera 2",
                                                                        CAMERA_2_CLSID)):
            line = (f'virtual camera {camera}: "{name}" for all users, class {camera_clsid} '
                    f"registered, {library}, library check: passes\n")
            check(line in output, f"kest-vcam status does not list {line.strip()!r}")
        code, output = prefix.run(vcam, "--version")
        check((code, output) == (0, f"kest-vcam {version}\n"),
              f"kest-vcam --version: {code}: {output!r}")
        # The installed camera, loaded from beside kest-host, delivers its samples.
        code, output = prefix.run(INSTALL_DIR + "\\kest-host.exe", "--seconds", "0.25",
                                  "--no-progress")
        check(code == 0 and "samples: 15" in output and "DllCanUnloadNow: S_OK" in output,
              f"kest-host on the installed camera: {code}: {output}")

        # Deployment tools run the entry's command as it is and take its end for the end.
        quiet = prefix.reg_value(UNINSTALL_KEY, "QuietUninstallString")
        code, trace = prefix.run_script([quiet], debug="-all,+process")
        check(code == 0, f"the QuietUninstallString {quiet!r} exited with {code}")
        # Every recorded camera goes, camera 2 as well as the installer's camera 1.
        removes = started_commands(trace, vcam)
        check(removes == [f'"{vcam}" remove --all'],
              f"the uninstaller ran kest-vcam as {removes}, not once with remove --all")
        recorded = [camera for camera in (1, 2) if prefix.key_exists(record_key(camera))]
        sensor_group = prefix.unix_path(r"C:\windows\system32\mfsensorgroup.dll")
        if sensor_group.exists():
            check(recorded == [], f"the uninstaller left the records of cameras {recorded}")
        else:
            # Without the API nothing could be removed: the records stay, so that a later
            # kest-vcam remove still names those cameras.
            check(recorded == [1, 2], f"without the virtual-camera API only cameras {recorded} "
                                      "kept their records")
        check(not menu.exists(), "the uninstaller left the Start-menu folder")
        check(not prefix.unix_path(PLACEHOLDER_FOLDER).exists(),
              f"the uninstaller left {PLACEHOLDER_FOLDER}: "
              f"{sorted(path.name for path in placeholder.parent.glob('*'))}")
        # Run in place, it cannot delete its own file (README.txt says so).
        left = installed_files(folder) if folder.exists() else set()
        check(left == {"uninstall.exe"}, f"the uninstaller left {INSTALL_DIR}: {sorted(left)}")
        # README.txt's line that removes what is left.
        with zipfile.ZipFile(zip_path) as archive:
            readme = archive.read(f"KestCamera-{version}-win64/README.txt").decode().splitlines()
        cleanup = [line.strip() for line in readme if line.strip().startswith("del ")]
        if check(len(cleanup) == 1, f"README.txt gives {len(cleanup)} lines that remove what "
                                    "the uninstaller leaves"):
            code, output = prefix.run_script(cleanup)
            check(code == 0 and not folder.exists(),
                  f"README.txt's {cleanup[0]!r}: exit code {code}, {INSTALL_DIR} left: {output}")
        check(not prefix.on_path(INSTALL_DIR), f"the uninstaller left {INSTALL_DIR} on PATH")
        check(not prefix.key_exists(class_key), f"the uninstaller left {class_key}")
        check(not prefix.key_exists(UNINSTALL_KEY), f"the uninstaller left {UNINSTALL_KEY}")
    finally:
        prefix.close()
    print("installer: " + ("all as expected" if not failures else f"{len(failures)} failures"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

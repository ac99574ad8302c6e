"""The installer's pages as a user meets them, on a private X display (Xvfb) in a fresh Wine
prefix of their own: a folder outside Program Files, given with /D, greys out Next and the
directory page says why; a folder under Program Files takes the page's own text back and
Next again; Cancel, once confirmed, exits with the documented 1602 (not 1, which says that
registering the camera class failed) and leaves nothing installed; so does Cancel on the
uninstaller's first page, run in place after a silent install, which leaves the
installation as it was. The pages are driven and
read through their controls (installer_window.exe) and saved as screenshots
(WORK_FOLDER/*.png) for a person to look at; each screenshot must differ from the others.

    check_installer_pages.py SETUP_EXE INSTALLER_WINDOW_EXE XVFB VERSION WORK_FOLDER
"""

import os
import pathlib
import select
import struct
import subprocess
import sys
import time
import zlib

from check_installer import INSTALL_DIR, INSTALLED, UNINSTALL_KEY, WINE, Prefix
from failures import check, failures

REFUSED = r"C:\users\Public\KestCamera"
REASON = r"Choose a folder under C:\Program Files."
INTRO = "Setup will install Kest Camera"
CANCELLED = 1602
# IDOK and IDCANCEL: the wizard's Next and Cancel; the directory page's text and folder.
NEXT, CANCEL, PAGE_TEXT, FOLDER = 1, 2, 1006, 1019


def bmp_to_png(bmp, png):
    """The helper's bottom-up 24-bit BMP as an RGB PNG, which any viewer opens."""
    data = bmp.read_bytes()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        row = data[offset + y * stride: offset + y * stride + width * 3]
        rgb = bytearray(row)
        rgb[0::3], rgb[2::3] = row[2::3], row[0::3]
        rows.append(b"\0" + bytes(rgb))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    png.write_bytes(b"\x89PNG\r\n\x1a\n" +
                    chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


class Display:
    """A private Xvfb, stopped by its process id; its number as it chose it."""

    def __init__(self, xvfb):
        reader, writer = os.pipe()
        self.process = subprocess.Popen(
            [xvfb, "-displayfd", str(writer), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=(writer,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(writer)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([reader], [], [], deadline - time.monotonic())
            if not ready:
                break
            chunk = os.read(reader, 16)
            if not chunk:
                break
            number += chunk
        os.close(reader)
        if not number.strip():
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Wizard:
    def __init__(self, prefix, helper, title):
        self.prefix, self.helper, self.title = prefix, helper, title

    def call(self, *arguments):
        return self.prefix.run(self.helper, self.title, *arguments, timeout=60)

    def controls(self):
        """(where, id) -> (enabled, text) of each visible control, or {} with no window."""
        code, output = self.call("list")
        found = {}
        if code == 0:
            for line in output.splitlines():
                where, number, state, *text = line.split(" ", 3)
                # Without the mnemonics' ampersands, as the page shows the text.
                found[(where, int(number))] = (state == "enabled",
                                               text[0].replace("&", "") if text else "")
        return found

    def wait(self, condition, what):
        """The controls once `condition` holds for them, polled for at most a minute."""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            controls = self.controls()
            if condition(controls):
                return controls
            time.sleep(0.2)
        check(False, f"the installer never showed {what}: {self.controls()}")
        return None

    def capture(self, path):
        bmp = path.with_suffix(".bmp")
        code, output = self.call("capture", self.prefix.windows_path(bmp))
        if check(code == 0 and bmp.is_file(), f"no screenshot {bmp.name}: {output}"):
            bmp_to_png(bmp, path)
            bmp.unlink()


def run_cancelled(prefix, wizard, command, name, shots):
    """Runs `command` through a script that keeps its whole exit code (Wine's own passes on
    its low eight bits), captures its first page as `name`, cancels it (the uninstaller asks
    for no confirmation), and returns the exit code, or None."""
    exit_file = rf"C:\users\Public\{name}-exit.txt"
    script = rf"C:\users\Public\{name}.cmd"
    prefix.unix_path(script).write_text(f"@{command}\r\n@echo %errorlevel%> {exit_file}\r\n")
    process = subprocess.Popen([WINE, "cmd", "/c", script], env=prefix.env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        if wizard.wait(lambda c: c.get(("frame", CANCEL), (False, ""))[0], f"{name}'s Cancel"):
            shots.append(prefix.folder.parent / f"{name}.png")
            wizard.capture(shots[-1])
            wizard.call("click", str(CANCEL))
        process.wait(timeout=60)
        return int(prefix.unix_path(exit_file).read_text().strip())
    except (subprocess.TimeoutExpired, OSError, ValueError) as error:
        check(False, f"no exit code of the cancelled {name}: {error}")
        return None
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def main(setup, helper, xvfb, version, work):
    work = pathlib.Path(work)
    display = Display(xvfb)
    prefix = Prefix(work / "wineprefix")
    prefix.env["DISPLAY"] = display.name
    installer = None
    try:
        code, output = prefix.run("wineboot", "-i")
        if not check(code == 0, f"wineboot -i exited with {code}: {output}"):
            return 1
        # Started by a script that keeps its whole exit code: Wine's own passes on its low
        # eight bits. /D is taken unquoted, as the last argument.
        exit_file = r"C:\users\Public\installer-exit.txt"
        script = r"C:\users\Public\installer-pages.cmd"
        prefix.unix_path(script).write_text(
            f'@"{prefix.windows_path(setup)}" /D={REFUSED}\r\n'
            f"@echo %errorlevel%> {exit_file}\r\n")
        installer = subprocess.Popen([WINE, "cmd", "/c", script], env=prefix.env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        wizard = Wizard(prefix, helper, f"Kest Camera {version} Setup")

        # Welcome, then the licence ("I Agree" is its Next), then the folder.
        shots = []
        for page in ("welcome", "licence"):
            controls = wizard.wait(lambda c: c.get(("frame", NEXT), (False, ""))[0] and
                                   ("page", FOLDER) not in c and
                                   (page == "welcome" or "I Agree" in c[("frame", NEXT)][1]),
                                   f"the {page} page")
            if controls is None:
                return 1
            shots.append(work / f"{page}.png")
            wizard.capture(shots[-1])
            wizard.call("click", str(NEXT))

        refused = wizard.wait(lambda c: ("page", FOLDER) in c, "the directory page")
        if refused is None:
            return 1
        check(refused[("page", FOLDER)][1] == REFUSED, f"the folder shown is {refused}")
        check(not refused[("frame", NEXT)][0], "Next is enabled for a folder outside Program Files")
        reason = refused[("page", PAGE_TEXT)][1]
        check(reason.startswith(REASON) and "only administrators may change" in reason,
              f"the directory page does not say why the folder is refused: {reason!r}")
        shots.append(work / "directory-refused.png")
        wizard.capture(shots[-1])

        wizard.call("type", str(FOLDER), INSTALL_DIR)
        accepted = wizard.wait(lambda c: c.get(("frame", NEXT), (False, ""))[0],
                               "Next enabled for a folder under Program Files")
        if accepted is not None:
            text = accepted[("page", PAGE_TEXT)][1]
            check(text.startswith(INTRO) and REASON not in text,
                  f"the accepted folder's page text is {text!r}")
        shots.append(work / "directory-accepted.png")
        wizard.capture(shots[-1])

        # Cancel, then Yes in the confirmation.
        wizard.call("click", str(CANCEL))
        deadline = time.monotonic() + 60
        while wizard.call("confirm")[0] != 0 and time.monotonic() < deadline:
            time.sleep(0.2)
        code = None
        try:
            installer.wait(timeout=60)
            code = int(prefix.unix_path(exit_file).read_text().strip())
        except (subprocess.TimeoutExpired, OSError, ValueError) as error:
            check(False, f"no exit code of the cancelled installer: {error}")
        check(code == CANCELLED, f"the cancelled installer exited with {code}, not {CANCELLED}")
        check(not prefix.unix_path(INSTALL_DIR).exists() and not prefix.key_exists(UNINSTALL_KEY),
              "the cancelled installer left an installation")

        # The uninstaller of a silent install, run in place: Cancel on its first page.
        code, output = prefix.run(setup, "/S")
        check(code == INSTALLED, f"the silent install exited with {code}: {output}")
        code = run_cancelled(prefix, Wizard(prefix, helper, f"Kest Camera {version} Uninstall"),
                             f'"{INSTALL_DIR}\\uninstall.exe" _?={INSTALL_DIR}', "uninstaller",
                             shots)
        check(code == CANCELLED, f"the cancelled uninstaller exited with {code}, not {CANCELLED}")
        check(prefix.key_exists(UNINSTALL_KEY) and
              (prefix.unix_path(INSTALL_DIR) / "KestCamera.dll").is_file(),
              "the cancelled uninstaller removed the installation")

        images = [path.read_bytes() for path in shots if path.is_file()]
        check(len(set(images)) == len(shots),
              f"the screenshots {[path.name for path in shots]} are not all different")
        for path in shots:
            data = zlib.decompress(path.read_bytes()[41:-16]) if path.is_file() else b""
            check(len(set(data)) > 8, f"{path.name} is blank")
    finally:
        if installer is not None and installer.poll() is None:
            installer.kill()
            installer.wait()
        prefix.close()
        display.stop()
    print("installer pages: " + ("as expected" if not failures else f"{len(failures)} failures")
          + f"; screenshots in {work}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

"""The Linux wheel of the build names Linux alone as its system and is a platform wheel
(platlib, for the library inside), holds no path of the source tree, installs with pip into a
fresh virtual environment (numpy from the system's site packages), loads the
libkest_producer.so inside it, not the build's, and its Camera sends frames that the portable
camera, driven by kest-host, shows."""

import email.parser
import os
import subprocess
import zipfile

import numpy as np

from kestcam import PixelFormat

from . import processes
from .conftest import ROOT
from .frames import frame_in
from .pictures import SCALING_TOLERANCE, check_fitted_quadrants

# Run by the environment's interpreter: sends the saved frame until a file named "stop"
# appears, bounded by a count.
SENDER = """
import pathlib
import numpy as np
import kestcam
from kestcam import _library
frame = np.load("frame.npy")
with kestcam.Camera(fps=30) as cam:
    print(_library.candidates()[0], flush=True)
    for count in range(900):
        assert cam.send(frame)
        if count == 0:
            print("sending", flush=True)
        if pathlib.Path("stop").exists():
            break
        cam.sleep_until_next_frame()
"""


def test_the_wheel_names_linux_and_is_a_platform_wheel(built):
    with zipfile.ZipFile(built.linux_wheel) as wheel:
        (info,) = {name.split("/")[0] for name in wheel.namelist()
                   if name.split("/")[0].endswith(".dist-info")}
        tags = email.parser.Parser().parsestr(wheel.read(f"{info}/WHEEL").decode())
        metadata = email.parser.Parser().parsestr(wheel.read(f"{info}/METADATA").decode())
        names = wheel.namelist()
    assert tags["Root-Is-Purelib"] == "false"
    assert tags.get_all("Tag") == ["py3-none-linux_x86_64"]
    systems = [value for value in metadata.get_all("Classifier")
               if value.startswith("Operating System ::")]
    assert systems == ["Operating System :: POSIX :: Linux"]
    assert "kestcam/libkest_producer.so" in names


def test_the_wheel_installed_in_a_virtual_environment_feeds_the_camera(
        built, tmp_path, fresh_channel):
    with zipfile.ZipFile(built.linux_wheel) as wheel:
        naming = [name for name in wheel.namelist() if str(ROOT).encode() in wheel.read(name)]
    assert naming == [], f"files of the wheel hold the path {ROOT}"

    venv = tmp_path / "venv"
    processes.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", venv],
                  check=True)
    python = venv / "bin" / "python"
    installed = processes.run(
        [python, "-m", "pip", "install", "--no-index", "--no-cache-dir",
         "--disable-pip-version-check", "-q", built.linux_wheel], capture_output=True, text=True)
    assert installed.returncode == 0, installed.stdout + installed.stderr

    frame, colours = frame_in(PixelFormat.RGB, 480, 640)
    np.save(tmp_path / "frame.npy", frame)
    (tmp_path / "sender.py").write_text(SENDER)
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("KEST_PRODUCER_LIBRARY", "PYTHONPATH")}
    snapshot = tmp_path / "sample.png"
    sender = processes.start([python, "sender.py"], cwd=tmp_path, env=environment,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
    try:
        library = sender.stdout.readline().strip()
        assert sender.stdout.readline() == "sending\n"
        host = processes.run([built.kest_host, "--library", built.camera_library,
                              "--seconds", "1.5", "--format", "rgb32",
                              "--snapshot", f"1.0={snapshot}", "--no-progress"],
                             capture_output=True, text=True)
        (tmp_path / "stop").touch()
        assert sender.wait(timeout=processes.TIMEOUT_SECONDS) == 0
    finally:
        if sender.poll() is None:
            sender.kill()
            sender.wait()
        sender.stdout.close()
    assert library.startswith(str(venv)) and library.endswith("/kestcam/libkest_producer.so")
    assert host.returncode == 0, host.stdout + host.stderr
    problems = check_fitted_quadrants(processes.decode_picture(snapshot), 640, 480, colours,
                                      SCALING_TOLERANCE, yuv=False)
    assert problems == []

"""The built programs and libraries the tests use, and the camera's real frame channel.

KEST_BUILD names the build folder (scripts/test.sh passes build/portable-release, whose
libraries load into /usr/bin/python3 as they are). A missing file fails the tests rather
than skipping them."""

import os
import pathlib

import pytest

from . import channel

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("KEST_BUILD", ROOT / "build" / "portable-release"))

# Set before kestcam loads the library, so that the package finds the one just built.
os.environ.setdefault("KEST_PRODUCER_LIBRARY", str(BUILD / "producer" / "libkest_producer.so"))


class Built:
    """Paths of the built files, each checked to exist when asked for."""

    def _file(self, *parts):
        path = BUILD.joinpath(*parts)
        if not path.is_file():
            pytest.fail(f"{path} is missing: build the portable-release preset first", False)
        return path

    @property
    def camera_library(self):
        return self._file("server", "libKestCamera.so")

    @property
    def kest_host(self):
        return self._file("tools", "kest_host", "kest-host")

    @property
    def kest_feed(self):
        return self._file("tools", "kest_feed", "kest-feed")

    @property
    def camera_sink_plugin(self):
        return self._file("tools", "kestcamsink", "libgstkestcamsink.so")

    @property
    def linux_wheel(self):
        wheels = sorted((BUILD / "python").glob("kestcam-*-py3-none-linux_x86_64.whl"))
        if len(wheels) != 1:
            pytest.fail(f"not one kestcam wheel in {BUILD / 'python'}: {wheels}", False)
        return wheels[0]


@pytest.fixture(scope="session")
def built():
    return Built()


@pytest.fixture
def fresh_channel():
    """Every camera's section under its real name, removed before and after the test: the
    shared library and the camera library cannot be given a private namespace."""
    for camera in channel.CAMERAS:
        channel.remove(camera)
    yield
    for camera in channel.CAMERAS:
        channel.remove(camera)

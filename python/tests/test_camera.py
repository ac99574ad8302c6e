"""kestcam.Camera against the camera's side of the real frame channel."""

import ctypes
import os
import time

import numpy as np
import pytest

import kestcam
from kestcam import PixelFormat, _library

from . import channel
from .frames import ALL_FORMATS, frame_in
from .pictures import SCALING_TOLERANCE, check_fitted_quadrants, quadrant_rgb

# YUV frames go through 8-bit YUV and libyuv's fixed point, which caps the blue
# coefficient of BT.709 limited range at 2.0 (from 2.112): saturated blues come out up to
# about 12 levels off. Far less than a swapped plane or a wrong matrix would do.
YUV_TOLERANCE = 14

pytestmark = pytest.mark.usefixtures("fresh_channel")


def distinct(formats):
    # YUYV is another name of YUY2.
    return [f for f in formats if f.name != "YUYV"]


@pytest.mark.parametrize("fmt", distinct(ALL_FORMATS), ids=lambda f: f.name)
@pytest.mark.parametrize("height, width", [(480, 640), (1080, 1920), (2160, 3840)])
def test_every_format_reaches_the_channel_fitted_with_black_bars(fmt, height, width):
    frame, colours = frame_in(fmt, height, width)
    with kestcam.Camera(fps=30) as cam:
        assert cam.send(frame, fmt=fmt) is True
        assert cam.frames_sent == 1
    sequence, stamp, bgra = channel.read_latest()
    assert (sequence, stamp) == (1, 1)
    yuv = fmt.name not in ("RGB", "BGR", "RGBA", "BGRA", "GRAY")
    tolerance = YUV_TOLERANCE if yuv else SCALING_TOLERANCE
    assert check_fitted_quadrants(bgra, width, height, colours, tolerance, yuv) == []


def test_default_formats_follow_the_shape():
    # The frame's own size, so that nothing is scaled and every byte is exact.
    red = np.zeros((1080, 1920, 3), np.uint8)
    red[..., 0] = 250
    with kestcam.Camera() as cam:
        cam.send(red)
        assert channel.read_latest()[2][540, 960].tolist() == [0, 0, 250, 255]
        rgba = np.zeros((1080, 1920, 4), np.uint8)
        rgba[..., 2] = 250  # blue in RGBA
        rgba[..., 3] = 77
        cam.send(rgba)
        assert channel.read_latest()[2][540, 960].tolist() == [250, 0, 0, 77]
        gray = np.full((1080, 1920), 99, np.uint8)
        cam.send(gray)
        assert channel.read_latest()[2][540, 960].tolist() == [99, 99, 99, 255]


def test_yuv_encodings_are_passed_on():
    # One grey level of 16 is black in limited range and dark grey in full range.
    frame = np.full((48, 64), 16, np.uint8)
    frame[32:] = 128
    with kestcam.Camera() as cam:
        cam.send(frame, fmt=PixelFormat.I420)
        assert channel.read_latest()[2][540, 960, :3].tolist() == [0, 0, 0]
        cam.send(frame, fmt=PixelFormat.I420, full_range=True)
        assert channel.read_latest()[2][540, 960, :3].tolist() == [16, 16, 16]
        # Pure red in BT.601 limited range read as BT.601 and as BT.709.
        y, u, v = 81, 90, 240
        red = np.concatenate([np.full(64 * 32, y), np.full(16 * 32, u), np.full(16 * 32, v)])
        red = red.astype(np.uint8).reshape(48, 64)
        cam.send(red, fmt=PixelFormat.I420, matrix=kestcam.YuvMatrix.BT601)
        as_601 = channel.read_latest()[2][540, 960, :3].astype(int)
        cam.send(red, fmt=PixelFormat.I420)
        as_709 = channel.read_latest()[2][540, 960, :3].astype(int)
    assert np.abs(as_601 - [0, 0, 255]).max() <= 3, as_601
    # BT.709 reads the same samples as red with some green in it (about 24).
    assert as_709[2] > 255 - 3 and as_709[1] >= 15, as_709


@pytest.mark.parametrize("frame, fmt, error, words", [
    ([[0, 0], [0, 0]], None, TypeError, "numpy array of uint8, not list"),
    (np.zeros((4, 4, 3), np.float32), None, TypeError, "not of float32"),
    (np.zeros((4, 4, 3), np.uint16), None, TypeError, "not of uint16"),
    (np.zeros((4, 4, 5), np.uint8), None, ValueError, "expected H x W x 3 (RGB)"),
    (np.zeros((4, 4, 4), np.uint8), PixelFormat.BGR, ValueError,
     "BGR frames are H x W x 3 arrays, not of shape (4, 4, 4)"),
    (np.zeros((4, 4), np.uint8), PixelFormat.YUY2, ValueError, "YUY2 frames are H x W x 2"),
    (np.zeros((4, 4, 3), np.uint8), "RGB", TypeError, "kestcam.PixelFormat"),
    (np.zeros((1, 640, 3), np.uint8), None, ValueError, "640x1 picture is too small"),
    (np.zeros((4321, 8, 3), np.uint8), None, ValueError, "too large: at most 7680x4320"),
    (np.zeros((8, 7681), np.uint8), None, ValueError, "7681x8 picture is too large"),
    (np.zeros((6, 5), np.uint8), PixelFormat.I420, ValueError, "I420 needs an even width"),
    (np.zeros((7, 4), np.uint8), PixelFormat.NV12, ValueError, "do not make a whole"),
    (np.zeros((4, 5, 2), np.uint8), PixelFormat.UYVY, ValueError, "UYVY needs an even width"),
])
def test_wrong_frames_raise_saying_what_was_expected(frame, fmt, error, words):
    with kestcam.Camera() as cam:
        with pytest.raises(error) as raised:
            cam.send(frame, fmt=fmt) if fmt is not None else cam.send(frame)
        assert words in str(raised.value)
        assert cam.frames_sent == 0
    assert not os.path.exists(channel.PATH) or channel.latest_sequence() == 0


def test_frames_not_laid_out_row_by_row_are_copied_and_crops_are_read_in_place():
    wide = quadrant_rgb(480, 900)
    contiguous = np.ascontiguousarray(wide[:, 100:740])
    views = {
        "crop of a wider frame": wide[:, 100:740],
        "flipped twice": wide[::-1, 100:740][::-1],
        "transposed twice": np.ascontiguousarray(np.transpose(wide[:, 100:740], (1, 0, 2)))
        .transpose(1, 0, 2),
        "every other column of a doubled frame": np.repeat(contiguous, 2, axis=1)[:, ::2],
    }
    with kestcam.Camera() as cam:
        cam.send(contiguous)
        reference = channel.read_latest()[2]
        for name, view in views.items():
            assert np.array_equal(view, contiguous)
            cam.send(view)
            assert np.array_equal(channel.read_latest()[2], reference), name
        assert cam.frames_sent == 1 + len(views)
    assert views["crop of a wider frame"].flags["C_CONTIGUOUS"] is False


def test_the_frames_sent_are_counted_and_numbered():
    frame = quadrant_rgb(20, 30)
    with kestcam.Camera() as cam:
        for _ in range(3):
            cam.send(frame)
        assert cam.frames_sent == 3
        assert cam.consumer_active is False, "no camera reads this channel"
    sequence, stamp, _ = channel.read_latest()
    assert (sequence, stamp) == (3, 3)


def test_each_camera_number_sends_into_its_own_channel():
    with kestcam.Camera(camera=2) as second, kestcam.Camera(camera=8) as eighth:
        second.send(np.full((20, 30, 3), 200, np.uint8))
        eighth.send(np.full((20, 30, 3), 50, np.uint8))
        eighth.send(np.full((20, 30, 3), 60, np.uint8))
    sequence, _, frame = channel.read_latest(2)
    assert sequence == 1
    assert frame[540, 960].tolist() == [200, 200, 200, 255]
    sequence, _, frame = channel.read_latest(8)
    assert sequence == 2
    assert frame[540, 960].tolist() == [60, 60, 60, 255]
    assert not os.path.exists(channel.PATH), "camera 1's channel was touched"


@pytest.mark.parametrize("camera", [0, 9, -1, 2**32 + 1])
def test_camera_numbers_outside_one_to_eight_are_refused(camera):
    with pytest.raises(kestcam.KestCameraError, match="numbered 1 to 8") as raised:
        kestcam.Camera(camera=camera)
    assert raised.value.result == _library.UNKNOWN_CAMERA
    assert not os.path.exists(channel.PATH)


@pytest.mark.parametrize("camera", ["2", 2.0, True, None])
def test_a_camera_number_is_an_integer(camera):
    with pytest.raises(TypeError, match="camera number"):
        kestcam.Camera(camera=camera)


def test_sdk_failures_raise_with_the_sdks_message():
    channel.write_foreign_header(version=1)
    with pytest.raises(kestcam.KestCameraError) as raised:
        kestcam.Camera()
    assert raised.value.result == 3
    assert _library.message(3) in str(raised.value)
    assert "another layout" in str(raised.value)

    # A channel that another producer turns foreign while this one sends.
    channel.remove()
    with kestcam.Camera() as cam:
        cam.send(quadrant_rgb(20, 30))
        channel.write_version_in_place(3)
        with pytest.raises(kestcam.KestCameraError, match="another layout"):
            cam.send(quadrant_rgb(20, 30))
        assert cam.frames_sent == 1


@pytest.mark.parametrize("camera, name", [(1, "Kest Camera"), (2, "Kest Camera 2")])
def test_a_second_producer_of_a_camera_is_refused_with_the_sdks_message(camera, name):
    expected = (f"camera {camera} ({name}) is busy: another producer is feeding it, and a "
                "camera takes one producer at a time")
    with kestcam.Camera(camera=camera) as first:
        with pytest.raises(kestcam.KestCameraError) as raised:
            kestcam.Camera(camera=camera)
        assert raised.value.result == _library.CAMERA_BUSY
        assert _library.message(_library.CAMERA_BUSY, camera) == expected
        assert str(raised.value) == "cannot open the camera's frame channel: " + expected
        # The refusal left the first producer feeding the camera.
        assert first.send(quadrant_rgb(20, 30))
    # Closed, it frees the camera at once.
    with kestcam.Camera(camera=camera) as again:
        assert again.send(quadrant_rgb(20, 30))


def test_a_closed_camera_is_refused():
    cam = kestcam.Camera()
    cam.close()
    cam.close()
    with pytest.raises(ValueError, match="closed"):
        cam.send(quadrant_rgb(20, 30))


def test_frame_rates_are_checked_and_paced():
    for fps, error in [(0, ValueError), (-5, ValueError), ("fast", TypeError)]:
        with pytest.raises(error):
            kestcam.Camera(fps=fps)
    with kestcam.Camera(fps=29.97) as cam:
        assert cam.fps == pytest.approx(29.97)
    # The frame times count from the first call, a period apart: ten calls at 200 frames a
    # second cannot return before 50 ms have passed, however the machine is loaded.
    with kestcam.Camera(fps=200) as cam:
        start = time.monotonic()
        for _ in range(10):
            cam.sleep_until_next_frame()
        assert time.monotonic() - start >= 0.0495


def test_the_library_is_found_inside_the_package_then_by_variable_then_by_name(
        tmp_path, monkeypatch):
    package = tmp_path / "kestcam"
    package.mkdir()
    monkeypatch.setattr(_library, "__file__", str(package / "_library.py"))
    monkeypatch.delenv(_library.ENVIRONMENT_VARIABLE, raising=False)
    assert _library.candidates() == [_library.LIBRARY_NAME]
    monkeypatch.setenv(_library.ENVIRONMENT_VARIABLE, "/somewhere/libkest_producer.so")
    assert _library.candidates() == ["/somewhere/libkest_producer.so"]
    # Beside the package is not inside it.
    (tmp_path / _library.LIBRARY_NAME).write_bytes(b"")
    assert _library.candidates() == ["/somewhere/libkest_producer.so"]
    (package / _library.LIBRARY_NAME).write_bytes(b"")
    assert _library.candidates() == [str(package / _library.LIBRARY_NAME),
                                     "/somewhere/libkest_producer.so"]


def test_the_picture_structure_matches_the_header():
    # uint32 width, height; int32 format, matrix, range; three pointers; three size_t.
    assert ctypes.sizeof(_library.Picture) == 8 + 12 + 4 + 24 + 24
    assert _library.Picture.planes.offset == 24

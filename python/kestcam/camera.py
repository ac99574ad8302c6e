"""Camera: one producer of the Kest Camera, sending numpy frames and pacing them."""

import ctypes
from fractions import Fraction

import numpy as np

from . import _library
from .formats import PixelFormat, YuvMatrix, default_format, is_yuv, picture_size, planes


class KestCameraError(Exception):
    """A failure the producer SDK reported; `result` is its KestProducerResult value."""

    def __init__(self, result, doing, camera=None):
        self.result = result
        super().__init__(f"{doing}: {_library.message(result, camera)}")


def _frame_rate(fps):
    try:
        rate = Fraction(fps).limit_denominator(1_000_000)
    except (TypeError, ValueError):
        raise TypeError(f"fps must be a number of frames a second, not {fps!r}") from None
    if rate <= 0 or rate.numerator > 0xFFFFFFFF:
        raise ValueError(f"fps must be a positive number of frames a second, not {fps!r}")
    return rate


class Camera:
    """Frames of any size from 2x2 to 7680x4320 go to the camera scaled to fit 1920x1080
    with their proportions kept and black bars.

        with kestcam.Camera(fps=30) as cam:
            while True:
                cam.send(frame)              # H x W x 3 uint8 RGB
                cam.sleep_until_next_frame()

    `camera` chooses which of the library's cameras (1 to 8) the frames go to.
    """

    def __init__(self, fps=30, camera=1):
        self._rate = _frame_rate(fps)
        if isinstance(camera, bool) or not isinstance(camera, int):
            raise TypeError(f"camera is a camera number, not {camera!r}")
        self._library = _library.load()
        self._handle = ctypes.c_void_p()
        # ctypes would wrap a number past 32 bits onto a camera that exists.
        if not 0 <= camera <= 0xFFFFFFFF:
            raise KestCameraError(_library.UNKNOWN_CAMERA, f"cannot open camera {camera}")
        result = self._library.kest_producer_open_camera(camera, ctypes.byref(self._handle))
        # Not yet available is normal on Windows before an app has used the camera: the
        # handle keeps trying on every call. Busy: another producer feeds this camera.
        if result not in (_library.OK, _library.NOT_YET_AVAILABLE):
            raise KestCameraError(result, "cannot open the camera's frame channel", camera)
        self._camera = camera
        self._frames_sent = 0

    @property
    def fps(self):
        return float(self._rate)

    @property
    def frames_sent(self):
        """Frames that reached the camera's channel."""
        return self._frames_sent

    @property
    def consumer_active(self):
        """Whether an app is reading frames now (the camera's heartbeat is fresh)."""
        alive = ctypes.c_int(0)
        result = self._library.kest_producer_consumer_alive(
            self._open_handle(), _library.CONSUMER_MAX_AGE_MICROSECONDS, ctypes.byref(alive))
        if result == _library.NOT_YET_AVAILABLE:
            return False
        if result != _library.OK:
            raise KestCameraError(result, "cannot read the camera's heartbeat")
        return alive.value != 0

    def send(self, frame, fmt=None, *, matrix=YuvMatrix.BT709, full_range=False):
        """Publishes `frame`, a uint8 numpy array: H x W x 3 (RGB), H x W x 4 (RGBA) or H x W
        (gray) unless `fmt` names another PixelFormat. YUV frames are read with `matrix`
        and limited range unless `full_range`. True when the frame reached the channel,
        False while the channel does not exist yet (the camera has not been used)."""
        if not isinstance(frame, np.ndarray):
            raise TypeError(f"a frame is a numpy array of uint8, not {type(frame).__name__}")
        if frame.dtype != np.uint8:
            raise TypeError(f"a frame is a numpy array of uint8, not of {frame.dtype}")
        if fmt is None:
            fmt = default_format(frame)
        elif not isinstance(fmt, PixelFormat):
            raise TypeError(f"fmt must be a kestcam.PixelFormat, not {fmt!r}")
        if not isinstance(matrix, YuvMatrix):
            raise TypeError(f"matrix must be a kestcam.YuvMatrix, not {matrix!r}")
        width, height = picture_size(frame, fmt)
        frame, layout = planes(frame, fmt, width, height)

        picture = _library.Picture()
        picture.width = width
        picture.height = height
        picture.format = fmt.value
        picture.matrix = matrix.value if is_yuv(fmt) else 0
        picture.range = 1 if full_range and is_yuv(fmt) else 0
        base = frame.ctypes.data
        for index, (offset, stride) in enumerate(layout):
            picture.planes[index] = base + offset
            picture.strides[index] = stride
        # `frame` stays referenced until the call returns: the SDK reads it only meanwhile.
        result = self._library.kest_producer_publish_picture(
            self._open_handle(), ctypes.byref(picture), self._frames_sent + 1)
        if result == _library.NOT_YET_AVAILABLE:
            return False
        if result != _library.OK:
            raise KestCameraError(result, f"cannot send a {width}x{height} {fmt.name} frame",
                                  self._camera)
        self._frames_sent += 1
        return True

    def sleep_until_next_frame(self):
        """Sleeps until the next frame time at the camera's fps: times count from the first
        call, so they never drift; after a stall of a frame or more the count starts again."""
        result = self._library.kest_producer_sleep_until_next_frame(
            self._open_handle(), self._rate.numerator, self._rate.denominator)
        if result != _library.OK:
            raise KestCameraError(result, "cannot wait for the next frame")

    def close(self):
        if getattr(self, "_handle", None) is not None and self._handle.value:
            self._library.kest_producer_close(self._handle)
        self._handle = None

    def _open_handle(self):
        if self._handle is None:
            raise ValueError("the camera is closed")
        return self._handle

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def __del__(self):
        self.close()

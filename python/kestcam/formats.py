"""Pixel formats and YUV encodings of the frames Camera.send takes, and how a numpy array of
each is laid out."""

import enum

import numpy as np

MIN_SIDE = 2
MAX_WIDTH = 7680
MAX_HEIGHT = 4320


class PixelFormat(enum.Enum):
    """The layout of a frame's bytes. The value is the SDK's KestProducerPixelFormat."""

    BGRA = 1  # H x W x 4: blue, green, red, alpha
    RGBA = 2  # H x W x 4
    BGR = 3  # H x W x 3 (OpenCV's order)
    RGB = 4  # H x W x 3
    GRAY = 5  # H x W
    I420 = 6  # (H * 3 / 2) x W: the Y plane, then U and V of (H / 2) x (W / 2) each
    NV12 = 7  # (H * 3 / 2) x W: the Y plane, then H / 2 rows of U, V pairs
    YUY2 = 8  # H x W x 2: Y0, U, Y1, V
    UYVY = 9  # H x W x 2: U, Y0, V, Y1
    I422 = 10  # (H * 2) x W: the Y plane, then U and V of H x (W / 2) each
    I444 = 11  # (H * 3) x W: the Y, U and V planes
    YUYV = 8  # another name of YUY2


class YuvMatrix(enum.Enum):
    """How the YUV formats' samples map to colours (the SDK's KestProducerYuvMatrix)."""

    BT709 = 0
    BT601 = 1


_CHANNELS = {
    PixelFormat.BGRA: 4,
    PixelFormat.RGBA: 4,
    PixelFormat.BGR: 3,
    PixelFormat.RGB: 3,
    PixelFormat.YUY2: 2,
    PixelFormat.UYVY: 2,
}
# Array rows per picture row of the planar formats, as (numerator, denominator).
_PLANAR_ROWS = {
    PixelFormat.I420: (3, 2),
    PixelFormat.NV12: (3, 2),
    PixelFormat.I422: (2, 1),
    PixelFormat.I444: (3, 1),
}
_EVEN_WIDTH = {PixelFormat.I420, PixelFormat.NV12, PixelFormat.YUY2, PixelFormat.UYVY,
               PixelFormat.I422}
_EVEN_HEIGHT = {PixelFormat.I420, PixelFormat.NV12}


def is_yuv(fmt):
    return fmt not in (PixelFormat.BGRA, PixelFormat.RGBA, PixelFormat.BGR, PixelFormat.RGB,
                       PixelFormat.GRAY)


def describe(fmt):
    if fmt in _CHANNELS:
        return f"H x W x {_CHANNELS[fmt]}"
    if fmt is PixelFormat.GRAY:
        return "H x W"
    rows, per = _PLANAR_ROWS[fmt]
    return f"(H * {rows}{' / ' + str(per) if per != 1 else ''}) x W"


def default_format(frame):
    """RGB for H x W x 3, RGBA for H x W x 4, GRAY for H x W."""
    if frame.ndim == 3 and frame.shape[2] == 3:
        return PixelFormat.RGB
    if frame.ndim == 3 and frame.shape[2] == 4:
        return PixelFormat.RGBA
    if frame.ndim == 2:
        return PixelFormat.GRAY
    raise ValueError(
        f"a frame of shape {frame.shape} has no default format: expected H x W x 3 (RGB), "
        "H x W x 4 (RGBA) or H x W (gray), or name the format with fmt=")


def picture_size(frame, fmt):
    """(width, height) of the picture that `frame` holds in `fmt`; ValueError when its shape
    does not fit the format or the size is not one the camera takes."""
    channels = _CHANNELS.get(fmt)
    expected = f"{fmt.name} frames are {describe(fmt)} arrays"
    if channels is not None:
        if frame.ndim != 3 or frame.shape[2] != channels:
            raise ValueError(f"{expected}, not of shape {frame.shape}")
        height, width = frame.shape[0], frame.shape[1]
    else:
        if frame.ndim != 2:
            raise ValueError(f"{expected}, not of shape {frame.shape}")
        width = frame.shape[1]
        rows, per = _PLANAR_ROWS.get(fmt, (1, 1))
        if (frame.shape[0] * per) % rows != 0:
            raise ValueError(f"{expected}: {frame.shape[0]} rows do not make a whole "
                             "picture height")
        height = frame.shape[0] * per // rows
    if width < MIN_SIDE or height < MIN_SIDE:
        raise ValueError(f"a {width}x{height} picture is too small: at least "
                         f"{MIN_SIDE}x{MIN_SIDE}")
    if width > MAX_WIDTH or height > MAX_HEIGHT:
        raise ValueError(f"a {width}x{height} picture is too large: at most "
                         f"{MAX_WIDTH}x{MAX_HEIGHT}")
    if (fmt in _EVEN_WIDTH and width % 2) or (fmt in _EVEN_HEIGHT and height % 2):
        sides = "width and height" if fmt in _EVEN_HEIGHT else "width"
        raise ValueError(f"{fmt.name} needs an even {sides}, not {width}x{height}")
    return width, height


def planes(frame, fmt, width, height):
    """(array, [(offset, stride), ...]): the array to hand over, copied once when its bytes
    are not laid out as the SDK reads them, and where each plane starts in it."""
    if fmt in _CHANNELS or fmt is PixelFormat.GRAY:
        # Rows may lie apart (a crop of a wider frame); the pixels of a row may not.
        pixel = frame.shape[2] if frame.ndim == 3 else 1
        packed = frame.strides[-1] == 1 and (frame.ndim == 2 or frame.strides[1] == pixel)
        if not packed or frame.strides[0] < width * pixel:
            frame = np.ascontiguousarray(frame)
        return frame, [(0, frame.strides[0])]
    # The planar formats are whole planes one after the other.
    frame = np.ascontiguousarray(frame)
    luma = width * height
    if fmt is PixelFormat.NV12:
        return frame, [(0, width), (luma, width)]
    chroma_width = width if fmt is PixelFormat.I444 else width // 2
    chroma_height = height // 2 if fmt is PixelFormat.I420 else height
    chroma = chroma_width * chroma_height
    return frame, [(0, width), (luma, chroma_width), (luma + chroma, chroma_width)]

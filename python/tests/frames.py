"""A quadrant test picture laid out as a numpy frame of every PixelFormat."""

import numpy as np

import kestcam
from kestcam import PixelFormat

from .pictures import QUADRANTS, quadrant_rgb, rgb_to_yuv

GRAY_QUADRANTS = np.array([[20] * 3, [90] * 3, [160] * 3, [230] * 3], np.uint8)


def frame_in(fmt, height, width):
    """(frame, the quadrant colours it shows as RGB)."""
    rgb = quadrant_rgb(height, width)
    if fmt is PixelFormat.RGB:
        return rgb, QUADRANTS
    if fmt is PixelFormat.BGR:
        return np.ascontiguousarray(rgb[..., ::-1]), QUADRANTS
    alpha = np.full((height, width, 1), 255, np.uint8)
    if fmt is PixelFormat.RGBA:
        return np.concatenate([rgb, alpha], axis=2), QUADRANTS
    if fmt is PixelFormat.BGRA:
        return np.concatenate([rgb[..., ::-1], alpha], axis=2), QUADRANTS
    if fmt is PixelFormat.GRAY:
        gray = quadrant_rgb(height, width)[..., 0]
        gray[:height // 2, :width // 2] = 20
        gray[:height // 2, width // 2:] = 90
        gray[height // 2:, :width // 2] = 160
        gray[height // 2:, width // 2:] = 230
        return gray, GRAY_QUADRANTS
    y, u, v = rgb_to_yuv(rgb)
    if fmt is PixelFormat.I420:
        planes = [y, u[::2, ::2], v[::2, ::2]]
    elif fmt is PixelFormat.I422:
        planes = [y, u[:, ::2], v[:, ::2]]
    elif fmt is PixelFormat.I444:
        planes = [y, u, v]
    elif fmt is PixelFormat.NV12:
        uv = np.empty((height // 2, width), np.uint8)
        uv[:, 0::2] = u[::2, ::2]
        uv[:, 1::2] = v[::2, ::2]
        planes = [y, uv]
    else:
        packed = np.empty((height, width, 2), np.uint8)
        chroma = np.empty((height, width), np.uint8)
        chroma[:, 0::2] = u[:, ::2]
        chroma[:, 1::2] = v[:, ::2]
        luma_first = fmt is PixelFormat.YUY2
        packed[..., 0 if luma_first else 1] = y
        packed[..., 1 if luma_first else 0] = chroma
        return packed, QUADRANTS
    return np.concatenate([p.ravel() for p in planes]).reshape(-1, width), QUADRANTS


ALL_FORMATS = [f for f in kestcam.PixelFormat.__members__.values()]

"""Kest Camera producers in Python: send numpy frames of any size and common pixel format
to the virtual camera, paced at a frame rate, over the producer SDK's shared library.

The library is found inside this package (a wheel carries it there), else through the
environment variable KEST_PRODUCER_LIBRARY, else on the system's search path
(libkest_producer.so, kest_producer.dll).
"""

from .camera import Camera, KestCameraError
from .formats import PixelFormat, YuvMatrix

__all__ = ["Camera", "KestCameraError", "PixelFormat", "YuvMatrix"]

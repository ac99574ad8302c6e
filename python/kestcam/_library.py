"""The producer SDK's shared library, found and declared for ctypes."""

import ctypes
import os
import sys

ENVIRONMENT_VARIABLE = "KEST_PRODUCER_LIBRARY"
LIBRARY_NAME = "kest_producer.dll" if sys.platform == "win32" else "libkest_producer.so"

# KestProducerResult values the package looks at.
OK = 0
NOT_YET_AVAILABLE = 1
UNKNOWN_CAMERA = 13
CAMERA_BUSY = 14

# How long ago a consumer's heartbeat may be for it to count as reading.
CONSUMER_MAX_AGE_MICROSECONDS = 1_000_000


class Picture(ctypes.Structure):
    """KestProducerPicture of kest_producer.h."""

    _fields_ = [
        ("width", ctypes.c_uint32),
        ("height", ctypes.c_uint32),
        ("format", ctypes.c_int32),
        ("matrix", ctypes.c_int32),
        ("range", ctypes.c_int32),
        ("planes", ctypes.c_void_p * 3),
        ("strides", ctypes.c_size_t * 3),
    ]


def candidates():
    """Where the library is looked for, in order: inside the package (where a wheel puts the
    one it was built with), then the environment variable's path when it is set, else the
    system's own search path by bare name."""
    inside = os.path.join(os.path.dirname(os.path.abspath(__file__)), LIBRARY_NAME)
    found = [inside] if os.path.isfile(inside) else []
    named = os.environ.get(ENVIRONMENT_VARIABLE)
    return found + [named if named else LIBRARY_NAME]


def _declare(library):
    handle = ctypes.c_void_p
    signatures = {
        "kest_producer_open_camera": [ctypes.c_uint32, ctypes.POINTER(handle)],
        "kest_producer_publish_picture": [handle, ctypes.POINTER(Picture), ctypes.c_uint64],
        "kest_producer_sleep_until_next_frame": [handle, ctypes.c_uint32, ctypes.c_uint32],
        "kest_producer_consumer_alive": [handle, ctypes.c_uint64, ctypes.POINTER(ctypes.c_int)],
    }
    for name, arguments in signatures.items():
        function = getattr(library, name)
        function.argtypes = arguments
        function.restype = ctypes.c_int
    library.kest_producer_close.argtypes = [handle]
    library.kest_producer_close.restype = None
    library.kest_producer_result_message.argtypes = [ctypes.c_int]
    library.kest_producer_result_message.restype = ctypes.c_char_p
    library.kest_producer_camera_result_message.argtypes = [ctypes.c_uint32, ctypes.c_int]
    library.kest_producer_camera_result_message.restype = ctypes.c_char_p
    return library


_loaded = None


def load():
    """The library, loaded on first use. OSError names every place that was tried."""
    global _loaded
    if _loaded is None:
        failures = []
        for path in candidates():
            try:
                _loaded = _declare(ctypes.CDLL(path))
                break
            except OSError as error:
                failures.append(f"{path}: {error}")
        else:
            raise OSError(
                f"cannot load the Kest Camera producer library ({LIBRARY_NAME}); set "
                f"{ENVIRONMENT_VARIABLE} to its path. Tried: " + "; ".join(failures))
    return _loaded


def message(result, camera=None):
    """The SDK's text for a result, naming the camera where it is about one."""
    library = load()
    if camera is None or not 0 <= camera <= 0xFFFFFFFF:
        text = library.kest_producer_result_message(result)
    else:
        text = library.kest_producer_camera_result_message(camera, result)
    return text.decode("utf-8", "replace")

"""A frame sent from Python comes out of a sample of the portable camera library: kest-host
drives libKestCamera.so as the Frame Server does while kestcam sends, and the snapshot of a
sample is checked pixel by pixel."""

import pytest

import kestcam
from kestcam import PixelFormat

from . import processes
from .frames import frame_in
from .pictures import SCALING_TOLERANCE, check_fitted_quadrants

# The camera's NV12 and the host's conversion back to RGB for the snapshot add their own
# rounding and 4:2:0 blur to what the SDK wrote.
NV12_TOLERANCE = 8


@pytest.mark.parametrize("fmt, height, width, sample_format", [
    (PixelFormat.RGB, 480, 640, "rgb32"),
    (PixelFormat.BGR, 720, 1280, "nv12"),
])
def test_a_frame_sent_from_python_comes_out_of_a_camera_sample(
        built, tmp_path, fresh_channel, fmt, height, width, sample_format):
    snapshot = tmp_path / "sample.png"
    frame, colours = frame_in(fmt, height, width)
    consumer_seen = False
    with kestcam.Camera(fps=30) as cam:
        assert cam.send(frame, fmt=fmt)
        host = processes.start([built.kest_host, "--library", built.camera_library,
                                "--seconds", "1.5", "--format", sample_format,
                                "--snapshot", f"1.0={snapshot}", "--no-progress"])
        try:
            # Bounded by a count: the host's run is 1.5 s, 45 frames at 30 a second.
            for _ in range(3000):
                if host.poll() is not None:
                    break
                assert cam.send(frame, fmt=fmt)
                consumer_seen = consumer_seen or cam.consumer_active
                cam.sleep_until_next_frame()
            assert host.wait(timeout=processes.TIMEOUT_SECONDS) == 0
        finally:
            if host.poll() is None:
                host.kill()
                host.wait()
    assert consumer_seen, "the camera's heartbeat was never fresh while it ran"

    sample = processes.decode_picture(snapshot)
    rgb32 = sample_format == "rgb32"
    problems = check_fitted_quadrants(sample, width, height, colours,
                                      SCALING_TOLERANCE if rgb32 else NV12_TOLERANCE,
                                      yuv=not rgb32)
    assert problems == []

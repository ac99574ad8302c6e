"""The Python and ffmpeg examples of docs/producers.md, run as they are written there."""

import os
import shlex
import subprocess
import sys

import numpy as np
import pytest

from . import channel, processes
from .conftest import ROOT
from .test_kest_feed_ffmpeg import frame_shown, references

pytestmark = pytest.mark.usefixtures("fresh_channel")


def test_the_python_example_sends_its_frames():
    example = ROOT / "examples" / "feed_camera.py"
    environment = dict(os.environ, PYTHONPATH=str(ROOT / "python"))
    completed = processes.run([sys.executable, example], capture_output=True, text=True,
                              env=environment)
    assert completed.returncode == 0, completed.stderr
    assert completed.stdout == "sent 60 frames; an app is reading: False\n"
    sequence, stamp, bgra = channel.read_latest()
    assert (sequence, stamp) == (60, 60)
    # 1280x720 fills the frame: red 59 x 4 in the last frame, green across, no blue; the flat
    # channels stay exact when enlarged, the gradient's samples within 2 of the line.
    for x, green in [(0, 0), (960, 127), (1919, 255)]:
        blue, got_green, red, alpha = bgra[540, x].astype(int)
        assert (blue, red, alpha) == (0, 236, 255), x
        assert abs(got_green - green) <= 2, x


def readme_lines(condition):
    lines = (ROOT / "docs" / "producers.md").read_text().splitlines()
    found = [line for line in lines if condition(line)]
    assert len(found) == 1, found
    return found[0]


def readme_ffmpeg_line():
    return readme_lines(lambda line: line.startswith("ffmpeg ") and "| kest-feed" in line)


def gstreamer_environment(built, tmp_path):
    """The element just built, and a GStreamer registry of the test's own."""
    return dict(os.environ, GST_PLUGIN_PATH=str(built.camera_sink_plugin.parent),
                GST_REGISTRY=str(tmp_path / "registry.bin"))


def test_the_gstreamer_python_example_sends_its_frames(built, tmp_path):
    example = ROOT / "examples" / "feed_camera_gstreamer.py"
    completed = processes.run([sys.executable, example], capture_output=True, text=True,
                              env=gstreamer_environment(built, tmp_path))
    assert completed.returncode == 0, completed.stderr
    # No camera reads: the element says so once, at its first frame.
    assert completed.stdout == "no app is reading\n"
    sequence, stamp, bgra = channel.read_latest(2)
    assert sequence >= 60
    # The last buffer's time stamp, 59 frames at 30 a second, in nanoseconds.
    assert stamp == 59 * 1_000_000_000 // 30
    # 1280x720 fills the frame: the test picture's bars (white first, green fourth, blue
    # last), opaque; within 3 in case GStreamer picks a YUV format for them.
    assert (bgra[..., 3] == 255).all()
    for x, colour in [(100, (255, 255, 255)), (960, (0, 255, 0)), (1800, (255, 0, 0))]:
        assert np.abs(bgra[100, x, :3].astype(int) - colour).max() <= 3, (x, bgra[100, x])


def test_the_gstreamer_line_feeds_camera_2(built, tmp_path):
    line = readme_lines(lambda line: line.startswith("gst-launch-1.0 "))
    arguments = shlex.split(line)
    assert "kestcamsink" in arguments and "camera=2" in arguments
    # The line runs until stopped, as it would for a user.
    launched = processes.start(arguments, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               env=gstreamer_environment(built, tmp_path))
    try:
        processes.wait_for(lambda: launched.poll() is not None or (
            channel.made_whole(2) and channel.latest_sequence(2) >= 30),
            "the pipeline published nothing into camera 2")
        assert launched.poll() is None, launched.stderr.read().decode(errors="replace")
    finally:
        launched.terminate()
        launched.wait(timeout=processes.TIMEOUT_SECONDS)
        launched.stderr.close()
    assert not os.path.exists(channel.path_of(1)), "camera 1 was fed"


def test_the_ffmpeg_example_feeds_the_camera(built, tmp_path):
    # The page's own words with a talk.mp4 of our own and the kest-feed just built.
    talk = tmp_path / "talk.mp4"
    processes.ffmpeg("-f", "lavfi", "-i", "testsrc2=size=640x360:rate=10", "-frames:v", "10",
                     "-c:v", "mpeg4", "-q:v", "2", "-pix_fmt", "yuv420p", talk)
    feed = processes.run_ffmpeg_pipe(readme_ffmpeg_line(), talk, built.kest_feed,
                                     tmp_path / "ffmpeg.log")
    assert b"kest-feed: published 10 frames, but no app read them\n" in feed.stdout
    sequence, stamp, bgra = channel.read_latest()
    assert (sequence, stamp) == (10, 10)
    # The clip's YUV is ffmpeg's untagged BT.601, as the line converts it again.
    assert frame_shown(bgra, references(talk, 640, 360, "bt601"), "the end") == 9

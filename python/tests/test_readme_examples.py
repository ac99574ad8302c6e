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


def readme_ffmpeg_line():
    lines = (ROOT / "docs" / "producers.md").read_text().splitlines()
    found = [line for line in lines if line.startswith("ffmpeg ") and "| kest-feed" in line]
    assert len(found) == 1, found
    return found[0]


def test_the_ffmpeg_example_feeds_the_camera(built, tmp_path):
    # The page's own words, split as a shell would split them, with a talk.mp4 of our own
    # and the kest-feed just built: never run through a shell.
    producer, consumer = [shlex.split(part) for part in readme_ffmpeg_line().split("|")]
    assert "talk.mp4" in producer and consumer[0] == "kest-feed"
    talk = tmp_path / "talk.mp4"
    processes.ffmpeg("-f", "lavfi", "-i", "testsrc2=size=640x360:rate=10", "-frames:v", "10",
                     "-c:v", "mpeg4", "-q:v", "2", "-pix_fmt", "yuv420p", talk)
    producer = [str(talk) if word == "talk.mp4" else word for word in producer]
    consumer[0] = str(built.kest_feed)
    with open(tmp_path / "ffmpeg.log", "w+b") as log:
        source = processes.start(producer, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=log)
        try:
            feed = processes.run(consumer, stdin=source.stdout, capture_output=True)
        finally:
            source.stdout.close()
            status = source.wait(timeout=processes.TIMEOUT_SECONDS)
        log.seek(0)
        assert status == 0, log.read().decode(errors="replace")
    assert feed.returncode == 0, feed.stderr
    assert b"kest-feed: published 10 frames, but no app read them\n" in feed.stdout
    sequence, stamp, bgra = channel.read_latest()
    assert (sequence, stamp) == (10, 10)
    # The clip's YUV is ffmpeg's untagged BT.601, as the line converts it again.
    assert frame_shown(bgra, references(talk, 640, 360, "bt601"), "the end") == 9

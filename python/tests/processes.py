"""Every program the Python tests start, started here and only here: by argument vectors,
never through a shell, with bounded waits."""

import shlex
import subprocess
import time

import numpy as np

# Long enough for a loaded machine; a hung program fails the test instead of the run.
TIMEOUT_SECONDS = 120


def start(arguments, **options):
    return subprocess.Popen([str(a) for a in arguments], **options)


def run(arguments, **options):
    return subprocess.run([str(a) for a in arguments], timeout=TIMEOUT_SECONDS, **options)


def wait_for(condition, what):
    """Polls `condition` until it holds; fails the test with `what` after the timeout."""
    deadline = time.monotonic() + TIMEOUT_SECONDS
    while not condition():
        assert time.monotonic() < deadline, what
        time.sleep(0.001)


def ffmpeg(*arguments, **options):
    """Debian's ffmpeg, quiet but for errors; fails the test on a non-zero exit."""
    completed = run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                     *arguments], capture_output=True, **options)
    assert completed.returncode == 0, completed.stderr.decode(errors="replace")
    return completed.stdout


def decode_picture(path, width=1920, height=1080):
    """A PNG (or any picture ffmpeg reads) as a height x width x 4 BGRA array."""
    raw = ffmpeg("-i", path, "-f", "rawvideo", "-pix_fmt", "bgra", "-")
    return np.frombuffer(raw, np.uint8).reshape(height, width, 4)

PIPE = subprocess.PIPE


def run_ffmpeg_pipe(line, clip, kest_feed, log_path):
    """A documented `ffmpeg ... | kest-feed ...` line split as a shell splits it, with `clip`
    for talk.mp4 and `kest_feed` for kest-feed, never through a shell; kest-feed's result,
    once ffmpeg has ended well."""
    producer, consumer = [shlex.split(part) for part in line.split("|")]
    assert producer[0] == "ffmpeg" and "talk.mp4" in producer and consumer[0] == "kest-feed"
    producer = ["ffmpeg", "-nostdin", "-loglevel", "error"] + [
        str(clip) if word == "talk.mp4" else word for word in producer[1:]]
    consumer[0] = str(kest_feed)
    with open(log_path, "w+b") as log:
        source = start(producer, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=log)
        try:
            feed = run(consumer, stdin=source.stdout, capture_output=True)
        finally:
            source.stdout.close()
            status = source.wait(timeout=TIMEOUT_SECONDS)
        log.seek(0)
        assert status == 0, log.read().decode(errors="replace")
    assert feed.returncode == 0, feed.stderr
    return feed

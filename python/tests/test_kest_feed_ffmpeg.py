"""kest-feed fed by Debian's ffmpeg, as a user runs it: testsrc2 clips at 640x480, 1280x720
and 3840x2160 through `ffmpeg ... -f yuv4mpegpipe - | kest-feed --y4m -` and from a file,
while kest-host drives the portable camera library; the samples the camera hands out are
compared with ffmpeg's own scaling of the same clip frames."""

import numpy as np
import pytest

from . import channel, processes
from .pictures import placement

RATE = 5  # frames a second: short runs, and a 4K clip that ffmpeg makes in real time
FRAMES = 10
# Within the two seconds the clip lasts, whenever after the host kest-feed starts.
SNAPSHOT_TIMES = (0.8, 1.2, 1.6)
HOST_SECONDS = 2.5
# libyuv and ffmpeg's scaler filter and round differently, most at testsrc2's sharp edges,
# and libyuv caps BT.709's blue coefficient: the frame shown scores 28 to 32 dB against
# ffmpeg's, every other frame of the clip below 23, the placeholder below 5.
MIN_PSNR = 26.0
MIN_LEAD = 4.0
# kest-feed's rounding of wide samples against ffmpeg's own conversion to 8 bits.
MIN_DEPTH_PSNR = 40.0


def clip_arguments(width, height):
    """ffmpeg's arguments for the clip, BT.709 limited range (FEED_MATRIX tells kest-feed)."""
    return ["-f", "lavfi", "-i", f"testsrc2=size={width}x{height}:rate={RATE}",
            "-frames:v", str(FRAMES),
            "-vf", "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p"]


@pytest.fixture(scope="module")
def clips(tmp_path_factory):
    folder = tmp_path_factory.mktemp("clips")
    made = {}
    for width, height in [(640, 480), (1280, 720), (3840, 2160)]:
        path = folder / f"testsrc2-{width}x{height}.y4m"
        processes.ffmpeg(*clip_arguments(width, height), "-f", "yuv4mpegpipe", path)
        made[(width, height)] = path
    return made


# The clips' matrix: without it kest-feed would read the 640x480 one as BT.601.
FEED_MATRIX = ["--matrix", "bt709"]


def references(clip, width, height, matrix="bt709"):
    """Every frame of the clip, YUV of `matrix`, as ffmpeg fits it into 1920x1080 BGRA with
    black bars."""
    left, top, w, h = placement(width, height)
    # Averaging when shrinking, as libyuv's box filter does.
    flags = "area" if w < width else "bilinear"
    raw = processes.ffmpeg(
        "-i", clip, "-vf",
        f"scale={w}:{h}:flags={flags}:in_color_matrix={matrix}:in_range=tv,"
        f"pad=1920:1080:{left}:{top}:black,format=bgra",
        "-f", "rawvideo", "-")
    return np.frombuffer(raw, np.uint8).reshape(-1, 1080, 1920, 4)


def psnr(a, b):
    error = np.mean((a[..., :3].astype(float) - b[..., :3].astype(float)) ** 2)
    return float("inf") if error == 0 else 10 * np.log10(255 ** 2 / error)


def run_feed_under_host(built, tmp_path, feed_arguments, feed_input=None):
    """kest-host for HOST_SECONDS with RGB32 snapshots while kest-feed runs; returns the
    snapshots and kest-feed's exit code, output and errors."""
    shots = [tmp_path / f"sample-{t}.png" for t in SNAPSHOT_TIMES]
    host = processes.start(
        [built.kest_host, "--library", built.camera_library, "--seconds", HOST_SECONDS,
         "--format", "rgb32", "--no-progress"] +
        [a for t, shot in zip(SNAPSHOT_TIMES, shots) for a in ("--snapshot", f"{t}={shot}")])
    try:
        # The feed starts once the camera has made the channel: two processes creating it at
        # the same moment is not what this test is about.
        processes.wait_for(lambda: channel.made_whole() or host.poll() is not None,
                           "the camera never made the channel")
        feed = processes.run([built.kest_feed, *feed_arguments], stdin=feed_input,
                             capture_output=True)
        assert host.wait(timeout=processes.TIMEOUT_SECONDS) == 0
    finally:
        if host.poll() is None:
            host.kill()
            host.wait()
    return [processes.decode_picture(shot) for shot in shots], feed


def frame_shown(sample, expected, when):
    """The index of the clip frame that `sample` shows, clearly nearer to it than to any
    other; fails when it shows none."""
    scores = [psnr(sample, frame) for frame in expected]
    best = int(np.argmax(scores))
    others = max(score for index, score in enumerate(scores) if index != best)
    assert scores[best] >= MIN_PSNR and scores[best] - others >= MIN_LEAD, (
        f"the sample at {when} s is none of the clip's frames: {scores[best]:.1f} dB for the "
        f"nearest, {others:.1f} dB for the next")
    return best


def check_samples(samples, expected):
    """Each sample is one of the clip's frames, later ones not earlier frames."""
    shown = [frame_shown(sample, expected, when) for sample, when in zip(samples, SNAPSHOT_TIMES)]
    assert shown == sorted(shown), shown


@pytest.mark.usefixtures("fresh_channel")
@pytest.mark.parametrize("size", [(640, 480), (1280, 720), (3840, 2160)],
                         ids=lambda s: f"{s[0]}x{s[1]}")
def test_ffmpeg_piped_into_kest_feed_reaches_the_camera(built, tmp_path, clips, size):
    width, height = size
    ffmpeg = processes.start(
        ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
         *clip_arguments(width, height), "-f", "yuv4mpegpipe", "-"],
        stdout=processes.PIPE)
    try:
        samples, feed = run_feed_under_host(built, tmp_path, ["--y4m", "-", *FEED_MATRIX],
                                            ffmpeg.stdout)
    finally:
        ffmpeg.stdout.close()
        assert ffmpeg.wait(timeout=processes.TIMEOUT_SECONDS) == 0
    assert feed.returncode == 0, feed.stderr
    assert feed.stderr == b""
    assert f"kest-feed: published {FRAMES} frames\n".encode() in feed.stdout
    check_samples(samples, references(clips[size], width, height))


@pytest.mark.usefixtures("fresh_channel")
def test_a_y4m_file_is_read_at_its_own_rate_and_looped(built, tmp_path, clips):
    # Three seconds of a two-second clip: the whole clip, then its first half again.
    samples, feed = run_feed_under_host(
        built, tmp_path, ["--y4m", clips[(640, 480)], "--loop", "--seconds", "3", *FEED_MATRIX])
    assert feed.returncode == 0, feed.stderr
    assert f"kest-feed: published {3 * RATE} frames\n".encode() in feed.stdout
    expected = references(clips[(640, 480)], 640, 480)
    for sample, when in zip(samples, SNAPSHOT_TIMES):
        frame_shown(sample, expected, when)


def published_frame(built, clip):
    """What kest-feed publishes into the channel for a one-frame Y4M clip."""
    channel.remove()
    feed = processes.run([built.kest_feed, "--y4m", clip], capture_output=True)
    assert feed.returncode == 0, feed.stderr
    assert b"kest-feed: published 1 frames, but no app read them\n" in feed.stdout
    return channel.read_latest()[2]


@pytest.mark.usefixtures("fresh_channel")
@pytest.mark.parametrize("pix_fmt,tag", [
    ("yuv420p10le", "C420p10"), ("yuv422p10le", "C422p10"), ("yuv444p10le", "C444p10"),
    ("yuv420p12le", "C420p12"), ("yuv444p12le", "C444p12"), ("yuv420p16le", "C420p16"),
    ("yuv420p9le", "C420p9"), ("gray10le", "Cmono10"), ("gray16le", "Cmono16")])
def test_wide_samples_are_published_as_ffmpegs_own_8_bits(built, tmp_path, pix_fmt, tag):
    source = ["-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=5", "-frames:v", "1"]
    wide = tmp_path / f"{pix_fmt}.y4m"
    processes.ffmpeg(*source, "-pix_fmt", pix_fmt, "-strict", "-1", "-f", "yuv4mpegpipe", wide)
    assert f" {tag} ".encode() in wide.read_bytes()[:200]
    narrow_format = "gray" if pix_fmt.startswith("gray") else pix_fmt[:7]
    narrow = tmp_path / f"{narrow_format}.y4m"
    processes.ffmpeg("-i", wide, "-pix_fmt", narrow_format, "-f", "yuv4mpegpipe", narrow)
    assert psnr(published_frame(built, wide), published_frame(built, narrow)) >= MIN_DEPTH_PSNR


@pytest.mark.usefixtures("fresh_channel")
def test_a_colour_space_kest_feed_cannot_read_suggests_pix_fmt(built, tmp_path):
    clip = tmp_path / "411.y4m"
    processes.ffmpeg("-f", "lavfi", "-i", "testsrc2=size=64x36:rate=5", "-frames:v", "1",
                     "-pix_fmt", "yuv411p", "-f", "yuv4mpegpipe", clip)
    feed = processes.run([built.kest_feed, "--y4m", clip], capture_output=True)
    assert feed.returncode == 2
    assert b"has the YUV4MPEG2 colour space '411'" in feed.stderr
    assert b"-pix_fmt yuv420p" in feed.stderr

"""The one ffmpeg line that kest-feed's --help gives: every document repeats it word for word,
and run as written it brings RGB, 10-bit, untagged and BT.709-tagged H.264 video into the
channel in ffmpeg's own colours. Also what kest-feed makes of a Y4M stream that does not say
its matrix."""

import re

import numpy as np
import pytest

from . import channel, processes
from .conftest import ROOT
from .pictures import placement

# Documents that give an ffmpeg line for kest-feed; the man page is made from --help itself.
DOCUMENTS = ["README.md", "docs/producers.md", "docs/tools.md", "docs/linux.md",
             "packaging/README-windows.txt.in"]
# Flat patches side by side: pure red and green (the colours a matrix mismatch bends most),
# blue, and three mixed colours.
PATCHES = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (192, 128, 64), (40, 200, 220), (128, 128, 128)]
PATCH_WIDTH = 54
WIDTH, HEIGHT = PATCH_WIDTH * len(PATCHES), 240
TOLERANCE = 3


def documented_line(built):
    """The line --help gives, on a line of its own."""
    help_text = processes.run([built.kest_feed, "--help"], capture_output=True, text=True)
    assert help_text.returncode == 0
    found = [line.strip() for line in help_text.stdout.splitlines()
             if line.strip().startswith("ffmpeg ")]
    assert len(found) == 1, found
    return found[0]


def test_every_document_gives_the_line_of_the_help(built):
    line = documented_line(built)
    assert "talk.mp4" in line and "| kest-feed --y4m -" in line
    for document in DOCUMENTS:
        text = (ROOT / document).read_text()
        given = [m.group(0).strip()
                 for m in re.finditer(r"ffmpeg [^\n`]*\| *kest-feed[^\n`]*", text)]
        assert given, f"{document} gives no ffmpeg line"
        for found in given:
            # A camera of its own is the one addition a page may make.
            assert re.sub(r" --camera \d$", "", found) == line, f"{document}: {found}"


def patches(width, height):
    """The patches side by side, the last one widened to fill `width`."""
    frame = np.empty((height, width, 3), np.uint8)
    for index, colour in enumerate(PATCHES):
        frame[:, index * PATCH_WIDTH:] = colour
    return frame


# How each clip is made from the RGB patches, and its size; ffmpeg converts RGB to untagged
# YUV with BT.601.
CLIPS = {
    "rgb": ("nut", (WIDTH, HEIGHT), ["-c:v", "rawvideo", "-pix_fmt", "rgb24"]),
    # Odd sides, which 4:2:0 halves: kest-feed leaves the odd column and row out.
    "rgb-odd": ("nut", (WIDTH + 1, HEIGHT + 1), ["-c:v", "rawvideo", "-pix_fmt", "rgb24"]),
    "h264-untagged": ("mp4", (WIDTH, HEIGHT), ["-c:v", "libx264", "-pix_fmt", "yuv420p"]),
    "h264-bt709": ("mp4", (WIDTH, HEIGHT),
                   ["-c:v", "libx264", "-vf",
                    "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
                    "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                    "-color_range", "tv"]),
    "h264-10bit": ("mp4", (WIDTH, HEIGHT), ["-c:v", "libx264", "-pix_fmt", "yuv420p10le"]),
}


def make_clip(tmp_path, name):
    """Three frames of the patches; the clip's path and size."""
    extension, (width, height), options = CLIPS[name]
    raw = tmp_path / f"{name}.rgb"
    raw.write_bytes(np.concatenate([patches(width, height)] * 3).tobytes())
    clip = tmp_path / f"{name}.{extension}"
    processes.ffmpeg("-f", "rawvideo", "-pix_fmt", "rgb24", "-s", f"{width}x{height}", "-r", "5",
                     "-i", raw, *options, clip)
    return clip, width, height


def ffmpegs_own_colours(clip, width, height):
    """The patch centres of the clip's last frame as ffmpeg itself turns it into RGB."""
    raw = processes.ffmpeg("-i", clip, "-pix_fmt", "rgb24", "-f", "rawvideo", "-")
    frame = np.frombuffer(raw, np.uint8).reshape(-1, height, width, 3)[-1]
    return [frame[height // 2, i * PATCH_WIDTH + PATCH_WIDTH // 2].astype(int)
            for i in range(len(PATCHES))]


def published_colours(width, height):
    """The patch centres of the channel's newest frame, as red, green, blue, for a picture of
    width x height, its odd column and row left out."""
    left, top, shown_width, shown_height = placement(width & ~1, height & ~1)
    _, _, bgra = channel.read_latest()
    y = top + shown_height // 2
    scale = shown_width / (width & ~1)
    return [bgra[y, left + int((i * PATCH_WIDTH + PATCH_WIDTH // 2) * scale), 2::-1].astype(int)
            for i in range(len(PATCHES))]


def run_pipe(built, tmp_path, line, clip):
    """`line` run with `clip` for talk.mp4 and the kest-feed just built; kest-feed's result."""
    feed = processes.run_ffmpeg_pipe(line, clip, built.kest_feed, tmp_path / "ffmpeg.log")
    assert feed.stderr == b""
    return feed


def assert_same_colours(got, expected):
    for index, (g, e) in enumerate(zip(got, expected)):
        assert np.abs(g - e).max() <= TOLERANCE, (
            f"patch {PATCHES[index]}: ffmpeg shows {tuple(e)}, the channel holds {tuple(g)}")


@pytest.mark.usefixtures("fresh_channel")
@pytest.mark.parametrize("name", list(CLIPS))
def test_the_documented_line_gives_ffmpegs_own_colours(built, tmp_path, name):
    clip, width, height = make_clip(tmp_path, name)
    feed = run_pipe(built, tmp_path, documented_line(built), clip)
    assert b"published 3 frames" in feed.stdout
    assert_same_colours(published_colours(width, height), ffmpegs_own_colours(clip, width, height))


@pytest.mark.usefixtures("fresh_channel")
def test_untagged_standard_definition_is_read_as_bt601(built, tmp_path):
    # No matrix stated on either side: ffmpeg passes the decoder's untagged BT.601 on, and
    # kest-feed takes a picture of 240 lines for BT.601 as players do.
    clip, width, height = make_clip(tmp_path, "h264-untagged")
    run_pipe(built, tmp_path, "ffmpeg -i talk.mp4 -pix_fmt yuv420p -f yuv4mpegpipe - | "
             "kest-feed --y4m -", clip)
    assert_same_colours(published_colours(width, height), ffmpegs_own_colours(clip, width, height))

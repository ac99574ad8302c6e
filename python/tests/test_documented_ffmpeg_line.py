"""The one ffmpeg line that kest-feed's --help gives: every document repeats it word for word,
and run as written it brings RGB, 10-bit, untagged and BT.709-tagged H.264 video into the
channel in ffmpeg's own colours. Also what kest-feed makes of a Y4M stream that does not say
its matrix."""

import re
import shlex
import subprocess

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


def patches_source():
    inputs = ";".join(f"color=0x{r:02x}{g:02x}{b:02x}:size={PATCH_WIDTH}x{HEIGHT}:rate=5[p{i}]"
                      for i, (r, g, b) in enumerate(PATCHES))
    stack = "".join(f"[p{i}]" for i in range(len(PATCHES)))
    return ["-f", "lavfi", "-i", f"{inputs};{stack}hstack={len(PATCHES)}", "-frames:v", "3"]


# How each clip is made from the RGB patches; ffmpeg converts RGB to untagged YUV with BT.601.
CLIPS = {
    "rgb": ("nut", ["-c:v", "rawvideo", "-pix_fmt", "rgb24"]),
    "h264-untagged": ("mp4", ["-c:v", "libx264", "-pix_fmt", "yuv420p"]),
    "h264-bt709": ("mp4", ["-c:v", "libx264", "-vf",
                           "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
                           "-colorspace", "bt709", "-color_primaries", "bt709",
                           "-color_trc", "bt709", "-color_range", "tv"]),
    "h264-10bit": ("mp4", ["-c:v", "libx264", "-pix_fmt", "yuv420p10le"]),
}


def make_clip(tmp_path, name):
    extension, options = CLIPS[name]
    clip = tmp_path / f"{name}.{extension}"
    processes.ffmpeg(*patches_source(), *options, clip)
    return clip


def ffmpegs_own_colours(clip):
    """The patch centres of the clip's last frame as ffmpeg itself turns it into RGB."""
    raw = processes.ffmpeg("-i", clip, "-pix_fmt", "rgb24", "-f", "rawvideo", "-")
    frame = np.frombuffer(raw, np.uint8).reshape(-1, HEIGHT, WIDTH, 3)[-1]
    return [frame[HEIGHT // 2, i * PATCH_WIDTH + PATCH_WIDTH // 2].astype(int)
            for i in range(len(PATCHES))]


def published_colours():
    """The patch centres of the channel's newest frame, as red, green, blue."""
    left, top, width, height = placement(WIDTH, HEIGHT)
    _, _, bgra = channel.read_latest()
    y = top + height // 2
    return [bgra[y, left + (2 * i + 1) * width // (2 * len(PATCHES)), 2::-1].astype(int)
            for i in range(len(PATCHES))]


def run_pipe(built, tmp_path, line, clip):
    """`line` split as a shell splits it, with `clip` for talk.mp4 and the kest-feed just
    built, never through a shell; kest-feed's result."""
    producer, consumer = [shlex.split(part) for part in line.split("|")]
    producer = ["ffmpeg", "-nostdin", "-loglevel", "error"] + [
        str(clip) if word == "talk.mp4" else word for word in producer[1:]]
    assert consumer[0] == "kest-feed"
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
    assert feed.stderr == b""
    return feed


def assert_same_colours(got, expected):
    for index, (g, e) in enumerate(zip(got, expected)):
        assert np.abs(g - e).max() <= TOLERANCE, (
            f"patch {PATCHES[index]}: ffmpeg shows {tuple(e)}, the channel holds {tuple(g)}")


@pytest.mark.usefixtures("fresh_channel")
@pytest.mark.parametrize("name", list(CLIPS))
def test_the_documented_line_gives_ffmpegs_own_colours(built, tmp_path, name):
    clip = make_clip(tmp_path, name)
    feed = run_pipe(built, tmp_path, documented_line(built), clip)
    assert b"published 3 frames" in feed.stdout
    assert_same_colours(published_colours(), ffmpegs_own_colours(clip))


@pytest.mark.usefixtures("fresh_channel")
def test_untagged_standard_definition_is_read_as_bt601(built, tmp_path):
    # No matrix stated on either side: ffmpeg passes the decoder's untagged BT.601 on, and
    # kest-feed takes a picture of 240 lines for BT.601 as players do.
    clip = make_clip(tmp_path, "h264-untagged")
    run_pipe(built, tmp_path, "ffmpeg -i talk.mp4 -pix_fmt yuv420p -f yuv4mpegpipe - | "
             "kest-feed --y4m -", clip)
    assert_same_colours(published_colours(), ffmpegs_own_colours(clip))

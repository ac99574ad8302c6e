"""GStreamer reads the producer's colours from kest-pipewire's node, in a PipeWire session of
the test's own: `pipewiresrc ! videoconvert` to RGB, in the ways a GStreamer user asks, with
the format left open (the node's RGB) and in each of the node's YUV formats asked for, at
every size; each colour read is within a few steps of what the producer wrote. GStreamer
1.22's pipewiresrc carries no colorimetry either way, so videoconvert guesses BT.709 from 720
lines up and BT.601 below; the pipelines that read YUV say its colorimetry where that guess
is wrong.

    gstreamer_colour_test.py KEST_PIPEWIRE KEST_FEED CAMERA_LIBRARY
"""
import subprocess
import sys

from colour_picture import REGIONS, start_producer, within
from pipewire_session import PipeWireSession

SIZES = [(1280, 720), (1920, 1080), (640, 360)]
# Caps fields after pipewiresrc, and the sizes each is asked at.
CASES = [
    # The format left open: the node's first format at the size, its exact RGB.
    ("", SIZES),
    # The camera's own BT.709 NV12 and YUY2, which videoconvert guesses right from 720 lines.
    ("format=NV12", [(1280, 720), (1920, 1080)]),
    ("format=YUY2", [(1280, 720), (1920, 1080)]),
    # Below 720 lines its guess is BT.601: the caps say BT.709.
    ("format=NV12,colorimetry=bt709", [(640, 360)]),
    # The BT.601 I420 that browsers read, said as such.
    ("format=I420,colorimetry=bt601", SIZES),
]
BUFFERS = 5


def colours(session, caps, size):
    """The colours at REGIONS in the last picture GStreamer converted, and its error text."""
    out = session.folder / "picture.rgb"
    reader = subprocess.run(
        ["gst-launch-1.0", "-q", "pipewiresrc", "target-object=kest-camera",
         f"num-buffers={BUFFERS}", "!", caps, "!", "videoconvert", "!",
         "video/x-raw,format=RGB", "!", "filesink", f"location={out}"],
        env=session.env, capture_output=True, text=True, timeout=60)
    if reader.returncode != 0:
        return None, reader.stderr.strip()
    width, height = size
    # videoconvert's RGB rows are padded to four bytes.
    stride = (width * 3 + 3) // 4 * 4
    data = out.read_bytes()
    if len(data) < stride * height:
        return None, f"{len(data)} bytes, less than a picture"
    last = data[len(data) - stride * height:]
    seen = []
    for (x, y), _ in REGIONS:
        at = int(y * height) * stride + int(x * width) * 3
        seen.append(list(last[at:at + 3]))
    return seen, ""


def main():
    program, feed, library = sys.argv[1:4]
    failures = []
    with PipeWireSession() as session:
        session.start([program, "--library", library])
        start_producer(session, feed)
        session.wait_for_camera_node()
        for size in SIZES:
            for fields, sizes in CASES:
                if size not in sizes:
                    continue
                caps = ",".join(["video/x-raw"] + ([fields] if fields else []) +
                                [f"width={size[0]}", f"height={size[1]}"])
                seen, error = colours(session, caps, size)
                print(f"gstreamer: {caps}: RGB {seen}")
                if seen is None:
                    failures.append(f"{caps}: {error}")
                    continue
                for ((x, y), expected), colour in zip(REGIONS, seen):
                    if not within(colour, expected):
                        failures.append(f"{caps}: RGB {colour} at ({x}, {y}), the producer "
                                        f"wrote {list(expected)}")
    for failure in failures:
        print(f"gstreamer: FAILED: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

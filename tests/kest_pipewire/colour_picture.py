"""The pictures the camera tests that read colours publish, and how near a colour read back
must be: a patch in the middle over four quadrants, each flat colour read far from an edge
that the chroma's subsampling blurs, and a counter patch that changes with every picture."""
import pathlib

WIDTH, HEIGHT = 1920, 1080
# Where a consumer reads the picture (fractions of its width and height) and the colour the
# producer wrote there. Red and blue stress the matrix, near white the range.
REGIONS = [
    ((0.5, 0.5), (200, 120, 40)),
    ((0.125, 0.125), (255, 0, 0)),
    ((0.875, 0.125), (30, 200, 60)),
    ((0.125, 0.875), (40, 60, 210)),
    ((0.875, 0.875), (235, 235, 235)),
]
# A grey patch whose level changes with every picture the producer writes, so that a consumer
# can count the pictures it was shown.
COUNTER = (0.5, 0.875)
COUNTER_LEVELS = [24, 56, 88, 120, 152, 184, 216, 248]
TOLERANCE = 4
# The producer writes faster than any mode's rate, so that each frame the camera makes shows
# a new picture.
PRODUCER_FPS = 60


def pictures():
    """The producer's pictures, RGB24, one after another: the quadrants, the middle patch over
    them and the counter patch at its level for each picture."""
    def row_of(regions):
        row = bytearray()
        for colour, columns in regions:
            row += bytes(colour) * columns
        return bytes(row)

    half = WIDTH // 2
    quarter = WIDTH // 4
    top = row_of([(REGIONS[1][1], half), (REGIONS[2][1], half)])
    middle = row_of([(REGIONS[1][1], quarter), (REGIONS[0][1], half), (REGIONS[2][1], quarter)])
    middle_low = row_of([(REGIONS[3][1], quarter), (REGIONS[0][1], half),
                         (REGIONS[4][1], quarter)])
    bottom = row_of([(REGIONS[3][1], half), (REGIONS[4][1], half)])
    band_columns = (WIDTH * 3 // 8, WIDTH * 5 // 8)
    band_rows = (HEIGHT * 13 // 16, HEIGHT * 15 // 16)
    frames = []
    for level in COUNTER_LEVELS:
        band = bytearray(bottom)
        band[band_columns[0] * 3:band_columns[1] * 3] = \
            bytes((level, level, level)) * (band_columns[1] - band_columns[0])
        rows = []
        for y in range(HEIGHT):
            if y < HEIGHT // 4:
                rows.append(top)
            elif y < HEIGHT // 2:
                rows.append(middle)
            elif y < HEIGHT * 3 // 4:
                rows.append(middle_low)
            elif band_rows[0] <= y < band_rows[1]:
                rows.append(bytes(band))
            else:
                rows.append(bottom)
        frames.append(b"".join(rows))
    return b"".join(frames)


def start_producer(session, feed):
    """kest-feed in `session`, writing the pictures over and over."""
    raw = pathlib.Path(session.folder) / "pictures.rgb"
    raw.write_bytes(pictures())
    return session.start([feed, "--raw", f"{WIDTH}x{HEIGHT}:rgb24", str(raw), "--loop",
                          "--fps", str(PRODUCER_FPS)])


def within(seen, expected):
    return seen is not None and len(seen) == len(expected) and all(
        abs(a - b) <= TOLERANCE for a, b in zip(seen, expected))

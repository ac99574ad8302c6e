"""Test frames and what the camera's 1920x1080 BGRA frame must hold for them."""

import numpy as np

# Top left, top right, bottom left, bottom right, as red, green, blue.
QUADRANTS = np.array([[230, 20, 20], [20, 200, 40], [30, 40, 220], [240, 240, 60]], np.uint8)

# libyuv's ARGB filter weighs two neighbours by 127/128 together: an enlarged flat area may
# come out up to this much lower.
SCALING_TOLERANCE = 2
# Pixels this near a quadrant's edge (in the frame) are blends of their neighbours.
EDGE = 4


def quadrant_rgb(height, width):
    frame = np.empty((height, width, 3), np.uint8)
    frame[:height // 2, :width // 2] = QUADRANTS[0]
    frame[:height // 2, width // 2:] = QUADRANTS[1]
    frame[height // 2:, :width // 2] = QUADRANTS[2]
    frame[height // 2:, width // 2:] = QUADRANTS[3]
    return frame


def placement(width, height):
    """(left, top, width, height) of a picture fitted into 1920x1080, as the SDK places it."""
    if width * 1080 >= height * 1920:
        scaled = max(1, (height * 1920 * 2 + width) // (2 * width))
        return 0, (1080 - scaled) // 2, 1920, scaled
    scaled = max(1, (width * 1080 * 2 + height) // (2 * height))
    return (1920 - scaled) // 2, 0, scaled, 1080


def check_fitted_quadrants(bgra, width, height, colours=QUADRANTS, tolerance=SCALING_TOLERANCE,
                           yuv=False):
    """Checks every pixel of a camera frame showing a quadrant picture of width x height:
    opaque black bars exactly; inside, each quadrant's colour, and between two quadrants
    nothing outside the range their colours span. Returns a list of problems. In YUV the
    chroma is blended at other places than the luma, so edges may show other colours."""
    left, top, w, h = placement(width, height)
    problems = []
    bars = np.ones((1080, 1920), bool)
    bars[top:top + h, left:left + w] = False
    black = np.array([0, 0, 0, 255], np.uint8)
    wrong = bars & np.any(bgra != black, axis=2)
    if wrong.any():
        y, x = np.argwhere(wrong)[0]
        problems.append(f"bar pixel {x},{y} is {bgra[y, x].tolist()}")

    inside = bgra[top:top + h, left:left + w].astype(int)
    rgb = inside[..., 2::-1]
    expected = np.empty((h, w, 3), int)
    mid_x, mid_y = w // 2, h // 2
    expected[:mid_y, :mid_x] = colours[0]
    expected[:mid_y, mid_x:] = colours[1]
    expected[mid_y:, :mid_x] = colours[2]
    expected[mid_y:, mid_x:] = colours[3]
    near_edge = np.zeros((h, w), bool)
    near_edge[max(0, mid_y - EDGE):mid_y + EDGE, :] = True
    near_edge[:, max(0, mid_x - EDGE):mid_x + EDGE] = True
    off = np.abs(rgb - expected).max(axis=2) > tolerance
    if (off & ~near_edge).any():
        y, x = np.argwhere(off & ~near_edge)[0]
        problems.append(f"pixel {left + x},{top + y} is {rgb[y, x].tolist()} (RGB), expected "
                        f"{expected[y, x].tolist()}")
    low = colours.min(axis=0).astype(int) - tolerance
    high = colours.max(axis=0).astype(int) + tolerance
    between = np.all((rgb >= low) & (rgb <= high), axis=2)
    if not yuv and (near_edge & ~between).any():
        y, x = np.argwhere(near_edge & ~between)[0]
        problems.append(f"edge pixel {left + x},{top + y} is {rgb[y, x].tolist()}, outside "
                        "the quadrants' colours")
    alpha = inside[..., 3]
    if (alpha < 255 - tolerance).any():
        problems.append(f"alpha down to {alpha.min()}")
    return problems


def rgb_to_yuv(rgb, full_range=False, bt601=False):
    """Y, U, V planes of an RGB picture by the published BT.709 or BT.601 formulas."""
    kr, kb = (0.299, 0.114) if bt601 else (0.2126, 0.0722)
    r, g, b = [rgb[..., i].astype(float) / 255 for i in range(3)]
    y = kr * r + (1 - kr - kb) * g + kb * b
    pb = (b - y) / (2 * (1 - kb))
    pr = (r - y) / (2 * (1 - kr))
    if full_range:
        planes = (y * 255, 128 + pb * 255, 128 + pr * 255)
    else:
        planes = (16 + y * 219, 128 + pb * 224, 128 + pr * 224)
    return [np.clip(np.rint(p), 0, 255).astype(np.uint8) for p in planes]

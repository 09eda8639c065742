#!/usr/bin/env python3
"""Draws the viewer's pictures into src/viewer/resources/images/.

The pictures are our own: simple shapes drawn pixel by pixel, with soft edges
from 4 x 4 supersampling, written as 8-bit RGBA PNG files with the standard
library only. The output is committed; run this again after changing a shape.

    tools/draw_images.py [OUTPUT_FOLDER]
"""
import math
import os
import struct
import sys
import zlib

SUPERSAMPLING = 4


def png_bytes(width, height, pixels):
    """PNG file bytes of rows of (r, g, b, a) tuples."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = bytearray()
    for row in pixels:
        raw.append(0)  # no filter
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def render(size, shade):
    """Pixels of a square picture; shade(x, y) gives the colour (r, g, b, a)
    at a point in [0, 1) x [0, 1), or None where the picture is empty."""
    rows = []
    step = 1.0 / (size * SUPERSAMPLING)
    for py in range(size):
        row = []
        for px in range(size):
            total = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SUPERSAMPLING):
                for sx in range(SUPERSAMPLING):
                    x = (px * SUPERSAMPLING + sx + 0.5) * step
                    y = (py * SUPERSAMPLING + sy + 0.5) * step
                    colour = shade(x, y)
                    if colour is None:
                        continue
                    alpha = colour[3] / 255.0
                    for i in range(3):
                        total[i] += colour[i] * alpha
                    total[3] += alpha
            samples = SUPERSAMPLING * SUPERSAMPLING
            if total[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(total[i] / total[3]) for i in range(3)) + (round(255 * total[3] / samples),))
        rows.append(row)
    return rows


def inside_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    negative = d1 < 0 or d2 < 0 or d3 < 0
    positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (negative and positive)


def program_icon(x, y):
    """A dark teal disc with a lighter rim, a white play triangle and a sound
    wave arc: a recorded call ready to be played."""
    dx, dy = x - 0.5, y - 0.5
    r = math.hypot(dx, dy)
    if r > 0.47:
        return None
    if inside_triangle(x, y, (0.34, 0.27), (0.34, 0.73), (0.64, 0.5)):
        return (255, 255, 255, 255)
    angle = math.atan2(dy, dx)
    if 0.19 < math.hypot(x - 0.5, y - 0.5) and abs(math.hypot(x - 0.42, y - 0.5) - 0.33) < 0.025 \
            and abs(math.atan2(y - 0.5, x - 0.42)) < 0.75:
        return (214, 240, 236, 255)
    if r > 0.43:
        return (72, 160, 150, 255)
    shade = 0.85 + 0.15 * math.cos(angle + math.pi * 0.75) * r / 0.43
    return (round(20 * shade), round(110 * shade), round(104 * shade), 255)


def inside_rounded_rect(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return math.hypot(x - cx, y - cy) <= radius


def settings_icon(x, y):
    """A grey cog wheel with eight teeth and a hole: the settings."""
    dx, dy = x - 0.5, y - 0.5
    r = math.hypot(dx, dy)
    angle = math.atan2(dy, dx)
    tooth = math.cos(angle * 8) > 0.2
    outer = 0.46 if tooth else 0.36
    if r > outer or r < 0.14:
        return None
    if r > 0.30:
        return (96, 104, 112, 255)
    return (150, 158, 166, 255)


def speaker(x, y, colour, waves):
    """A loudspeaker facing right with sound waves."""
    if 0.12 <= x <= 0.30 and 0.36 <= y <= 0.64:
        return colour
    if 0.30 <= x <= 0.52 and abs(y - 0.5) <= 0.14 + (x - 0.30) * 1.1:
        return colour
    if waves and x > 0.56:
        r = math.hypot(x - 0.44, y - 0.5)
        if abs(math.atan2(y - 0.5, x - 0.44)) < 0.8:
            for radius in (0.22, 0.36):
                if abs(r - radius) < 0.035:
                    return colour
    return None


def volume_icon_small(x, y):
    return speaker(x, y, (40, 60, 90, 255), True)


def handset(x, y, colour):
    """A telephone handset lying diagonally: two round ends on an arc."""
    # The grip: a thick arc around a centre up and right of the picture.
    r = math.hypot(x - 0.72, y - 0.28)
    angle = math.atan2(y - 0.28, x - 0.72)
    if abs(r - 0.40) < 0.08 and math.pi * 0.5 <= angle <= math.pi:
        return colour
    # The round ends for the ear and the mouth.
    for px, py in ((0.72, 0.68), (0.32, 0.28)):
        if math.hypot(x - px, y - py) < 0.14:
            return colour
    return None


def call_type_call(x, y):
    return handset(x, y, (30, 90, 160, 255))


def call_type_webchat(x, y):
    """A speech bubble with three dots."""
    for px in (0.32, 0.5, 0.68):
        if math.hypot(x - px, y - 0.42) < 0.06:
            return (255, 255, 255, 255)
    bubble = inside_rounded_rect(x, y, 0.06, 0.12, 0.94, 0.72, 0.16)
    tail = inside_triangle(x, y, (0.22, 0.66), (0.44, 0.66), (0.18, 0.92))
    if bubble or tail:
        return (46, 140, 90, 255)
    return None


def arrow(x, y, tip, tail, colour, width=0.09):
    """A straight arrow from tail to tip with a triangular head."""
    vx, vy = tip[0] - tail[0], tip[1] - tail[1]
    length = math.hypot(vx, vy)
    ux, uy = vx / length, vy / length
    along = (x - tail[0]) * ux + (y - tail[1]) * uy
    across = -(x - tail[0]) * uy + (y - tail[1]) * ux
    head = 0.32
    if length - head <= along <= length and abs(across) <= (length - along) * 0.75:
        return colour
    if 0 <= along <= length - head + 0.02 and abs(across) <= width:
        return colour
    return None


def call_type_inbound(x, y):
    """A green arrow pointing down and left, into the box."""
    return arrow(x, y, (0.14, 0.86), (0.86, 0.14), (40, 150, 60, 255))


def call_type_outbound(x, y):
    """A blue arrow pointing up and right, out of the box."""
    return arrow(x, y, (0.86, 0.14), (0.14, 0.86), (40, 100, 190, 255))


def call_type_emergency(x, y):
    """A red warning triangle with a white exclamation mark."""
    if not inside_triangle(x, y, (0.5, 0.06), (0.04, 0.92), (0.96, 0.92)):
        return None
    if abs(x - 0.5) < 0.06 and 0.32 <= y <= 0.64:
        return (255, 255, 255, 255)
    if math.hypot(x - 0.5, y - 0.77) < 0.065:
        return (255, 255, 255, 255)
    return (205, 30, 30, 255)


# The play buttons: one shape in three looks (normal, hover, disabled).
BUTTON_LOOKS = {
    "": ((46, 92, 150), (226, 236, 248)),
    "_hov": ((24, 120, 210), (236, 246, 255)),
    "_dis": ((160, 164, 170), (236, 236, 236)),
}


def button(shape, look):
    """A round button with a light face and the symbol in the look's colour."""
    ink, face = BUTTON_LOOKS[look]

    def shade(x, y):
        r = math.hypot(x - 0.5, y - 0.5)
        if r > 0.48:
            return None
        if r > 0.42:
            return ink + (255,)
        if shape(x, y):
            return ink + (255,)
        return face + (255,)
    return shade


def play_symbol(x, y):
    return inside_triangle(x, y, (0.38, 0.28), (0.38, 0.72), (0.72, 0.5))


def pause_symbol(x, y):
    return 0.28 <= y <= 0.72 and (0.32 <= x <= 0.44 or 0.56 <= x <= 0.68)


def stop_symbol(x, y):
    return 0.31 <= x <= 0.69 and 0.31 <= y <= 0.69


def volume_picture(x, y):
    return speaker(x, y, (46, 92, 150, 255), True)


PICTURES = {
    "icons/pemtor.png": (64, program_icon),
    "forms/icon0.png": (22, settings_icon),
    "forms/icon1.png": (22, volume_icon_small),
    "call/type/call.png": (16, call_type_call),
    "call/type/webchat.png": (16, call_type_webchat),
    "call/type/inbound.png": (16, call_type_inbound),
    "call/type/outbound.png": (16, call_type_outbound),
    "call/type/emergency.png": (16, call_type_emergency),
    "playback/volume.png": (20, volume_picture),
}
for _name, _symbol in (("play", play_symbol), ("pause", pause_symbol), ("stop", stop_symbol)):
    for _look in BUTTON_LOOKS:
        PICTURES["playback/%s%s.png" % (_name, _look)] = (20, button(_symbol, _look))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "src", "viewer", "resources", "images")
    out = sys.argv[1] if len(sys.argv) > 1 else default
    for name, (size, shade) in PICTURES.items():
        path = os.path.join(out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as file:
            file.write(png_bytes(size, size, render(size, shade)))
        print(os.path.normpath(path))


if __name__ == "__main__":
    main()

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


PICTURES = {
    "icons/pemtor.png": (64, program_icon),
}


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

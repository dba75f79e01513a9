#!/usr/bin/env python3
"""Draws the application icons of the three programs as 128 x 128 PNG files:
apps/sender/sender.png (a camera), apps/client/client.png (a screen showing a picture) and
apps/proxy/proxy.png (one stream fanned out to three). Standard library only; run it again
after changing a shape:  python3 tools/make_icons.py"""

import math
import os
import struct
import zlib

SIZE = 128
SAMPLES = 4  # per axis, for smooth edges


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and x0 <= x <= x1 and y0 <= y <= y1
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_out, r_in):
    return lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
            if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                hit = not hit
        return hit
    return inside


def line(xa, ya, xb, yb, width):
    def inside(x, y):
        dx, dy = xb - xa, yb - ya
        t = max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / (dx * dx + dy * dy)))
        px, py = xa + t * dx, ya + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
    return inside


def arc(cx, cy, r, width, a0, a1):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        a = math.degrees(math.atan2(cy - y, x - cx))
        return abs(d - r) <= width / 2 and a0 <= a <= a1
    return inside


BLUE = (31, 78, 140, 255)
LIGHT = (120, 186, 240, 255)
WHITE = (250, 250, 250, 255)
DARK = (30, 34, 40, 255)
ORANGE = (240, 140, 40, 255)
GREEN = (70, 170, 90, 255)

# Each icon: shapes painted in order, later ones over earlier ones.
ICONS = {
    "apps/sender/sender.png": [
        (rounded_rect(10, 40, 92, 104, 10), BLUE),
        (polygon([(92, 60), (120, 44), (120, 100), (92, 84)]), BLUE),
        (circle(51, 72, 22), DARK),
        (circle(51, 72, 15), LIGHT),
        (circle(45, 66, 5), WHITE),
        (rounded_rect(18, 28, 44, 40, 4), BLUE),
        (circle(100, 30, 5), ORANGE),
        (arc(100, 30, 13, 5, -10, 100), ORANGE),
        (arc(100, 30, 22, 5, -10, 100), ORANGE),
    ],
    "apps/client/client.png": [
        (rounded_rect(8, 16, 120, 96, 8), DARK),
        (rounded_rect(16, 24, 112, 88, 3), LIGHT),
        (polygon([(16, 88), (50, 52), (72, 74), (86, 62), (112, 88)]), GREEN),
        (circle(92, 40, 8), WHITE),
        (rounded_rect(54, 96, 74, 110, 2), DARK),
        (rounded_rect(36, 108, 92, 116, 4), DARK),
    ],
    "apps/proxy/proxy.png": [
        (line(34, 64, 98, 24, 8), BLUE),
        (line(34, 64, 98, 64, 8), BLUE),
        (line(34, 64, 98, 104, 8), BLUE),
        (circle(30, 64, 22), ORANGE),
        (polygon([(22, 52), (42, 64), (22, 76)]), WHITE),
        (circle(100, 24, 14), BLUE),
        (circle(100, 64, 14), BLUE),
        (circle(100, 104, 14), BLUE),
        (circle(100, 24, 7), LIGHT),
        (circle(100, 64, 7), LIGHT),
        (circle(100, 104, 7), LIGHT),
    ],
}


def render(shapes):
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter: none
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    colour = (0, 0, 0, 0)
                    for inside, c in shapes:
                        if inside(x, y):
                            colour = c
                    a = colour[3] / 255.0
                    acc[0] += colour[0] * a
                    acc[1] += colour[1] * a
                    acc[2] += colour[2] * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                row += bytes(int(round(acc[i] / acc[3])) for i in range(3))
            else:
                row += b"\0\0\0"
            row.append(int(round(alpha * 255)))
        rows.append(bytes(row))
    return b"".join(rows)


def png(pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for path, shapes in ICONS.items():
        with open(os.path.join(root, path), "wb") as f:
            f.write(png(render(shapes)))
        print(path)


if __name__ == "__main__":
    main()

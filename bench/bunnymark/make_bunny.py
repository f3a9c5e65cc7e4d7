#!/usr/bin/env python3
"""Draws the 26x37 rabbit the benchmark shows and writes it as project/bunny.png."""
import os
import struct
import zlib

W, H = 26, 37


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


ear_left = ellipse(8.5, 8.5, 3.2, 8.5)
ear_right = ellipse(17.5, 8.5, 3.2, 8.5)
inner_left = ellipse(8.5, 9.5, 1.4, 6.0)
inner_right = ellipse(17.5, 9.5, 1.4, 6.0)
head = ellipse(13.0, 19.5, 7.5, 6.5)
body = ellipse(13.0, 29.0, 9.0, 7.5)
foot_left = ellipse(7.0, 34.5, 3.5, 2.0)
foot_right = ellipse(19.0, 34.5, 3.5, 2.0)
eye_left = ellipse(10.0, 18.5, 1.1, 1.4)
eye_right = ellipse(16.0, 18.5, 1.1, 1.4)
nose = ellipse(13.0, 21.8, 1.3, 0.9)
belly = ellipse(13.0, 29.5, 5.0, 4.5)


def inside(x, y):
    return any(s(x, y) for s in (ear_left, ear_right, head, body, foot_left, foot_right))


def colour(px, py):
    x, y = px + 0.5, py + 0.5
    if not inside(x, y):
        return (0, 0, 0, 0)
    # A one-pixel dark rim where a neighbour lies outside the silhouette.
    if any(not inside(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
        return (70, 62, 74, 255)
    if eye_left(x, y) or eye_right(x, y):
        return (25, 20, 35, 255)
    if nose(x, y):
        return (225, 110, 135, 255)
    if inner_left(x, y) or inner_right(x, y):
        return (240, 160, 180, 255)
    if belly(x, y):
        return (255, 255, 255, 255)
    return (232, 228, 236, 255)


def png(width, height, rows):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    rows = [[colour(x, y) for x in range(W)] for y in range(H)]
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "project", "bunny.png")
    with open(out, "wb") as f:
        f.write(png(W, H, rows))
    for row in rows:
        print("".join(" " if p[3] == 0 else ("#" if p[0] < 100 else "o" if p[0] < 250 and p[1] < 200 else ".") for p in row))

#!/usr/bin/env python3
"""Draws the game window's icon (a 64 x 64 RGBA PNG: a golden coin with a "Q" on a rounded
dark-blue tile) and writes it as game/Data/Textures/Icon/GameIcon.png. Run it again after
changing it:
    python3 tools/generate-icon.py
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "game", "Data", "Textures", "Icon")
SIZE = 64


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            r, g, b, a = pixel(x, y)
            rows += bytes((int(r) & 255, int(g) & 255, int(b) & 255, int(a) & 255))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def clamp(v):
    return max(0, min(255, int(v)))


def coverage(distance, radius):
    """Anti-aliased inside-ness of a disc edge, 0..1."""
    return max(0.0, min(1.0, radius - distance + 0.5))


def icon(x, y):
    cx = cy = (SIZE - 1) / 2.0
    # The tile: a square with rounded corners (radius 12), dark blue with a soft vertical shade.
    qx, qy = max(abs(x - cx) - 19.5, 0.0), max(abs(y - cy) - 19.5, 0.0)
    tile = coverage(math.hypot(qx, qy), 12.0)
    if tile <= 0.0:
        return (0, 0, 0, 0)
    r, g, b = 30 + y * 0.4, 40 + y * 0.5, 90 + y * 0.8
    # The coin.
    d = math.hypot(x - cx, y - cy)
    coin = coverage(d, 22.0)
    rim = coverage(d, 22.0) - coverage(d, 18.5)
    cr, cg, cb = 240 - d * 1.5, 190 - d * 2.0, 60
    r, g, b = r + (cr - r) * coin, g + (cg - g) * coin, b + (cb - b) * coin
    r, g, b = r - 50 * rim, g - 50 * rim, b - 20 * rim
    # The letter: a ring with a tail, in dark brown.
    ring = coverage(abs(math.hypot(x - cx, y - cy - 1) - 10.0), 2.2)
    tail = 0.0
    if 0 <= (x - cx) <= 11 and abs((y - cy) - (x - cx) - 4) < 2.4:
        tail = 1.0
    letter = max(ring, tail) * coin
    r, g, b = r + (90 - r) * letter, g + (50 - g) * letter, b + (20 - b) * letter
    return (clamp(r), clamp(g), clamp(b), clamp(255 * tile))


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    write_png(os.path.join(OUT, "GameIcon.png"), SIZE, SIZE, icon)

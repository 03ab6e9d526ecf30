#!/usr/bin/env python3
"""Draws the demo scene's images (background, sun, trees, a coin frame sheet, a play button, a
menu button) and writes them as small PNG files under game/Data/Textures/Demo/, and the game
window's icon (a 64 x 64 golden coin with a "Q" on a rounded dark-blue tile) as game/Data/Textures/Icon/GameIcon.png.
Run it again after changing it:
    python3 tools/generate-demo-art.py
"""
import math
import os
import struct
import zlib

TEXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "game", "Data", "Textures")
OUT = os.path.join(TEXTURES, "Demo")
ICON_OUT = os.path.join(TEXTURES, "Icon")
ICON_SIZE = 64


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
    return max(0, min(255, v))


def smooth_alpha(distance, radius):
    """Alpha of an anti-aliased disc edge."""
    return clamp(int((radius - distance + 0.5) * 255))


def background(x, y):
    # Sky gradient over rolling hills; 342 x 192, drawn four times larger.
    horizon = 120 + 10 * math.sin(x / 23.0) + 6 * math.sin(x / 9.0 + 1.0)
    if y < horizon:
        t = y / horizon
        return (70 + 90 * t, 130 + 80 * t, 220 - 20 * t, 255)
    t = (y - horizon) / (192 - horizon)
    stripe = 8 if (int(x / 6 + y / 3) % 2) else 0
    return (60 - 30 * t + stripe, 150 - 50 * t + stripe, 60 - 20 * t, 255)


def sun(x, y):
    cx = cy = 31.5
    d = math.hypot(x - cx, y - cy)
    angle = math.atan2(y - cy, x - cx)
    ray = 24 + 6 * max(0.0, math.cos(angle * 8))
    if d <= 20:
        return (255, 220 - d * 2, 60, 255)
    return (255, 200, 40, smooth_alpha(d, ray) * 0.8)


def tree(x, y):
    # 64 x 96: a trunk and a round crown; transparent around it (clicks pass through).
    if 28 <= x <= 36 and y >= 60:
        return (110, 70, 30, 255)
    d = math.hypot(x - 31.5, y - 34)
    if d < 30:
        shade = 20 if (x + y) % 7 == 0 else 0
        return (30 + shade, 120 - d + shade, 40, smooth_alpha(d, 29))
    return (0, 0, 0, 0)


def coin_sheet(x, y):
    # 8 frames of 32 x 32 in a row: a coin turning around its vertical axis.
    frame, fx = divmod(x, 32)
    half_width = max(1.5, 14 * abs(math.cos(frame * math.pi / 8)))
    dx, dy = (fx - 15.5) / half_width, (y - 15.5) / 14
    d = math.hypot(dx, dy)
    if d > 1.05:
        return (0, 0, 0, 0)
    rim = d > 0.8
    return (240 if rim else 255, 170 if rim else 210, 20 if rim else 60, clamp(int((1.05 - d) * 20 * 255)))


def button_body(x, y):
    # 128 x 48 rounded rectangle with a lighter top half; None outside it.
    rx = max(0, abs(x - 63.5) - 40)
    ry = max(0, abs(y - 23.5) - 0)
    d = math.hypot(rx, ry)
    if d > 24:
        return None
    top = 30 if y < 24 else 0
    return (40 + top, 90 + top, 200 + top // 2, smooth_alpha(d, 23.5))


def play_button(left, right):
    """The button body with a white play triangle pointing right, from x left to x right."""

    def pixel(x, y):
        body = button_body(x, y)
        if body is None:
            return (0, 0, 0, 0)
        if left <= x <= right and abs(y - 23.5) <= (right - x) * 0.5:
            return (255, 255, 255, 255)
        return body

    return pixel


# The play button has its triangle in the middle; a menu button has a smaller one at its left
# end (x 16..32), which leaves x 36..116 free for a caption centred 12 pixels right of the middle.
button = play_button(54, 76)
menu_button = play_button(16, 32)


def coverage(distance, radius):
    """Anti-aliased inside-ness of a disc edge, 0..1."""
    return max(0.0, min(1.0, radius - distance + 0.5))


def icon(x, y):
    cx = cy = (ICON_SIZE - 1) / 2.0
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


def main():
    os.makedirs(OUT, exist_ok=True)
    write_png(os.path.join(OUT, "background.png"), 342, 192, background)
    write_png(os.path.join(OUT, "sun.png"), 64, 64, sun)
    write_png(os.path.join(OUT, "tree.png"), 64, 96, tree)
    write_png(os.path.join(OUT, "coin_sheet.png"), 256, 32, coin_sheet)
    write_png(os.path.join(OUT, "button.png"), 128, 48, button)
    write_png(os.path.join(OUT, "menu_button.png"), 128, 48, menu_button)
    os.makedirs(ICON_OUT, exist_ok=True)
    write_png(os.path.join(ICON_OUT, "GameIcon.png"), ICON_SIZE, ICON_SIZE, icon)


if __name__ == "__main__":
    main()

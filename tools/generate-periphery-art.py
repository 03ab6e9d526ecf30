#!/usr/bin/env python3
"""Draws the images of the demo's periphery corner: a nine-patch panel frame, a detailed
landscape picture for the zoomable view and a "save picture" camera button, written as PNG
files under game/Data/Textures/Demo/; and the credits' logos (game/Data/Textures/Logo/). Run it again after changing it:
    python3 tools/generate-periphery-art.py
"""
import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("demo_art", os.path.join(HERE, "generate-demo-art.py"))
demo_art = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(demo_art)
OUT = demo_art.OUT


def panel(x, y):
    """48 x 48: a 12-pixel rounded bronze frame around a translucent dark-teal centre; cut at
    12 and 36 on both axes."""
    cx, cy = min(x, 47 - x), min(y, 47 - y)
    corner = math.hypot(max(0, 8 - cx), max(0, 8 - cy))
    if corner > 8:
        return (0, 0, 0, 0)
    edge = min(cx, cy)
    if edge < 3:
        return (120, 80, 30, 255)
    if edge < 10:
        shade = 170 + 8 * (edge - 3)
        return (shade, int(shade * 0.7), 60, 255)
    if edge < 12:
        return (90, 60, 25, 255)
    return (20, 70, 80, 200)


def landscape(x, y):
    """256 x 192: sky, hills, a lake and a little house, with details worth zooming into."""
    horizon = 110 + 14 * math.sin(x / 30.0)
    if y < horizon:
        r, g, b = 110 + y // 3, 160 + y // 4, 235
        if math.hypot(x - 200, y - 40) < 18:
            r, g, b = 255, 230, 120
        if (x // 6 + y // 6) % 13 == 0 and y < 60:
            r, g, b = 240, 240, 250
    else:
        r, g, b = 60 + (x * 7 % 20), 140 - (y - 110) // 2, 60
        if math.hypot((x - 90) / 2.0, y - 160) < 18:
            r, g, b = 50, 90, 170 + (x % 3) * 10
    if 150 <= x < 180 and 92 <= y < 116:
        r, g, b = (200, 60, 50) if y < 100 + abs(x - 165) // 2 else (230, 210, 170)
        if 160 <= x < 168 and 104 <= y < 116:
            r, g, b = 110, 70, 40
    if (x % 32 == 0 or y % 32 == 0) and y >= horizon:
        r, g, b = r - 20, g - 20, b - 20
    return (demo_art.clamp(r), demo_art.clamp(g), demo_art.clamp(b), 255)


def camera_button(x, y):
    """72 x 48: a rounded dark tile with a white camera."""
    cx, cy = min(x, 71 - x), min(y, 47 - y)
    if math.hypot(max(0, 8 - cx), max(0, 8 - cy)) > 8:
        return (0, 0, 0, 0)
    r, g, b = 40, 60, 90
    if 18 <= x < 54 and 16 <= y < 38:
        r, g, b = 235, 235, 235
    if 28 <= x < 40 and 12 <= y < 16:
        r, g, b = 235, 235, 235
    distance = math.hypot(x - 36, y - 27)
    if distance < 8:
        r, g, b = (40, 60, 90) if distance > 5 else (120, 170, 230)
    return (r, g, b, 255)


def credits_button(x, y):
    """96 x 40: a rounded golden tile with a white five-pointed star."""
    cx, cy = min(x, 95 - x), min(y, 39 - y)
    if math.hypot(max(0, 8 - cx), max(0, 8 - cy)) > 8:
        return (0, 0, 0, 0)
    if star(x - 48, y - 20, 14, 6):
        return (255, 255, 255, 255)
    return (200, 150, 40, 255)


def star(dx, dy, outer, inner):
    angle = math.atan2(dy, dx) + math.pi / 2
    sector = (angle % (2 * math.pi / 5)) / (2 * math.pi / 5)
    radius = inner + (outer - inner) * abs(1 - 2 * sector)
    return math.hypot(dx, dy) <= radius


def maker_logo(x, y):
    """160 x 64: a dark rounded plate with a golden ring and three bars."""
    cx, cy = min(x, 159 - x), min(y, 63 - y)
    if math.hypot(max(0, 10 - cx), max(0, 10 - cy)) > 10:
        return (0, 0, 0, 0)
    d = math.hypot(x - 32, y - 32)
    if 14 <= d <= 20:
        return (230, 180, 60, 255)
    if 60 <= x < 148 and any(abs(y - row) < 4 for row in (20, 32, 44)) and x < 148 - (y % 3) * 10:
        return (230, 180, 60, 255)
    return (30, 35, 60, 255)


def game_logo(x, y):
    """384 x 128: a teal banner with a quill feather."""
    cx, cy = min(x, 383 - x), min(y, 127 - y)
    if math.hypot(max(0, 16 - cx), max(0, 16 - cy)) > 16:
        return (0, 0, 0, 0)
    u = (x - 120) / 200.0
    vein = 64 + 30 * math.sin(u * 2.2)
    if 0 <= u <= 1 and abs(y - vein) < 18 * math.sin(math.pi * u):
        return (245, 240, 225, 255) if abs(y - vein) > 1.5 else (150, 110, 60, 255)
    return (20 + y // 4, 90 + y // 3, 110, 255)


def badge(x, y):
    """128 x 128: a golden star seal."""
    if star(x - 64, y - 64, 62, 36):
        return (240, 190, 40, 255) if math.hypot(x - 64, y - 64) > 26 else (200, 40, 40, 255)
    return (0, 0, 0, 0)


def main():
    os.makedirs(OUT, exist_ok=True)
    demo_art.write_png(os.path.join(OUT, "panel9.png"), 48, 48, panel)
    demo_art.write_png(os.path.join(OUT, "landscape.png"), 256, 192, landscape)
    demo_art.write_png(os.path.join(OUT, "camera_button.png"), 72, 48, camera_button)
    demo_art.write_png(os.path.join(OUT, "credits_button.png"), 96, 40, credits_button)
    logos = os.path.join(demo_art.TEXTURES, "Logo")
    os.makedirs(logos, exist_ok=True)
    demo_art.write_png(os.path.join(logos, "QORLogoMini.png"), 160, 64, maker_logo)
    demo_art.write_png(os.path.join(logos, "game_logo.png"), 384, 128, game_logo)
    demo_art.write_png(os.path.join(logos, "CE.png"), 128, 128, badge)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the demo's own drawn cursors as 32 x 32 RGBA PNG files under game/Data/Cursors/: an
arrow (Arrow.png, hot spot 2, 2) and a golden ring for what can be clicked (Active.png, hot spot
16, 16), which game/Data/Scripts/Demo/Players.lua puts into the cursor states.
Run it again after changing it:
    python3 tools/generate-cursors.py
"""
import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("demo_art", os.path.join(HERE, "generate-demo-art.py"))
demo_art = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(demo_art)

OUT = os.path.join(HERE, "..", "game", "Data", "Cursors")
SIZE = 32


def write_png(path, pixel):
    demo_art.write_png(path, SIZE, SIZE, lambda x, y: tuple(max(0, min(255, int(c))) for c in pixel(x, y)))


def outlined(inside, fill):
    """A shape drawn in its fill colour with a dark one-pixel outline, sampled 4 x 4 per pixel."""
    def pixel(x, y):
        core = edge = 0
        for sy in range(4):
            for sx in range(4):
                px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
                if inside(px, py, 0.0):
                    core += 1
                elif inside(px, py, 1.2):
                    edge += 1
        total = core + edge
        if total == 0:
            return (0, 0, 0, 0)
        t = core / total
        return (fill[0] * t + 20 * (1 - t), fill[1] * t + 20 * (1 - t), fill[2] * t + 30 * (1 - t), 255 * total / 16)
    return pixel


def pointer():
    def inside(px, py, grow):
        # The classic slanted pointer with its tip at (2, 2).
        u, v = px - 2, py - 2
        body = u >= -grow and v >= -grow and u <= v * 0.62 + grow and v <= 20 + grow - u * 0.55
        tail_u, tail_v = (u - 5.5), (v - 15)
        tail = abs(tail_u * 0.9 - tail_v * 0.43) <= 2.2 + grow and 0 <= tail_v <= 9 + grow
        return body or tail
    return outlined(inside, (255, 255, 255)), (2, 2)


def active():
    def inside(px, py, grow):
        d = math.hypot(px - 16, py - 16)
        return 8 - grow <= d <= 13 + grow or d <= 3 + grow
    return outlined(inside, (255, 200, 60)), (16, 16)


def main():
    os.makedirs(OUT, exist_ok=True)
    pixel, arrow_hot = pointer()
    write_png(os.path.join(OUT, "Arrow.png"), pixel)
    pixel, active_hot = active()
    write_png(os.path.join(OUT, "Active.png"), pixel)
    print("Arrow.png hot spot %s, Active.png hot spot %s" % (arrow_hot, active_hot))


if __name__ == "__main__":
    main()

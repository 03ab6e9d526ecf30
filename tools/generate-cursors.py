#!/usr/bin/env python3
"""Draws the game's pointer images as 32 x 32 RGBA PNG files under game/Data/Cursors/:
the cursors the start-up registers for the named cursor states (CursorNNN.png: arrows in eight
directions, an empty pointer, a magnifying glass) and the two drawn cursors of the demo (Arrow.png,
Active.png). Their hot spots are listed in game/GameApp.cpp and the demo script.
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


def direction_arrow(angle):
    """An arrow through the centre pointing at angle (radians, y down); tip 13 pixels out."""
    c, s = math.cos(angle), math.sin(angle)

    def inside(px, py, grow):
        dx, dy = px - 16, py - 16
        u, v = dx * c + dy * s, -dx * s + dy * c  # along and across the arrow
        head = 2 - grow <= u <= 13 + grow and abs(v) <= (13 - u) * 0.8 + grow
        shaft = -12 - grow <= u <= 3 and abs(v) <= 2.5 + grow
        return head or shaft
    hot = (round(16 + 12.5 * c), round(16 + 12.5 * s))
    return outlined(inside, (250, 250, 245)), hot


def glass():
    def inside(px, py, grow):
        d = math.hypot(px - 13, py - 13)
        ring = 6.5 - grow <= d <= 9.5 + grow
        u = (px - 13 + py - 13) / math.sqrt(2)
        v = (px - py) / math.sqrt(2)
        handle = 9 - grow <= u <= 21 + grow and abs(v) <= 2.5 + grow
        return ring or handle
    base = outlined(inside, (235, 210, 120))

    def pixel(x, y):
        if math.hypot(x + 0.5 - 13, y + 0.5 - 13) < 6.5:
            return (170, 210, 255, 90)  # the lens
        return base(x, y)
    return pixel, (13, 13)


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
    directions = {101: 90, 105: 180, 106: 135, 107: 225, 108: 0, 109: 45, 110: 315, 111: 270}
    hot_spots = {}
    for number, degrees in sorted(directions.items()):
        pixel, hot = direction_arrow(math.radians(degrees))
        write_png(os.path.join(OUT, "Cursor%d.png" % number), pixel)
        hot_spots[number] = hot
    write_png(os.path.join(OUT, "Cursor102.png"), lambda x, y: (0, 0, 0, 0))
    hot_spots[102] = (0, 0)
    pixel, hot_spots[103] = glass()
    write_png(os.path.join(OUT, "Cursor103.png"), pixel)
    pixel, arrow_hot = pointer()
    write_png(os.path.join(OUT, "Arrow.png"), pixel)
    pixel, active_hot = active()
    write_png(os.path.join(OUT, "Active.png"), pixel)
    for number in sorted(hot_spots):
        print("Cursor%d.png hot spot %s" % (number, hot_spots[number]))
    print("Arrow.png hot spot %s, Active.png hot spot %s" % (arrow_hot, active_hot))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Makes the on-screen keyboard's own data under game/Data/Core/BuiltInKeyboard/:
Textures/button_up.png, button_over.png and button_down.png (nine-patch key faces cut at
x 5 and 18, y 5 and 36), Textures/arrow.png (the upward arrow of Shift and, turned, of
Backspace) and Sound/click.ogg (a short key click; the content is 16-bit WAV, which the sound
decoder recognises by its header, like the demo's sounds).
Run it again after changing it:
    python3 tools/generate-keyboard-data.py
"""
import importlib.util
import math
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("demo_art", os.path.join(HERE, "generate-demo-art.py"))
demo_art = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(demo_art)

OUT = os.path.join(HERE, "..", "game", "Data", "Core", "BuiltInKeyboard")
WIDTH, HEIGHT = 24, 42  # cut lines at x 5 and 18, y 5 and 36: 5- and 6-pixel borders


def key_face(top, bottom, edge):
    """A rounded key: a vertical gradient from top to bottom inside a 1-pixel edge."""
    def pixel(x, y):
        cx = min(x, WIDTH - 1 - x)
        cy = min(y, HEIGHT - 1 - y)
        if cx < 4 and cy < 4 and math.hypot(3.5 - cx, 3.5 - cy) > 4.0:
            return (0, 0, 0, 0)  # the rounded corner
        if cx == 0 or cy == 0 or (cx < 4 and cy < 4 and math.hypot(3.5 - cx, 3.5 - cy) > 3.0):
            return edge + (255,)
        t = y / (HEIGHT - 1)
        return tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)) + (255,)
    return pixel


def arrow(x, y):
    """A white upward arrow with a dark outline on a transparent 32 x 32 square."""
    def inside(px, py, grow):
        head = py <= 16 + grow and abs(px - 15.5) <= (py - 2) * 0.9 + grow and py >= 2 - grow
        stem = 16 <= py <= 29 + grow and abs(px - 15.5) <= 4.5 + grow
        return head or stem
    if inside(x, y, 0):
        return (255, 255, 255, 255)
    if inside(x, y, 1.5):
        return (40, 40, 40, 255)
    return (0, 0, 0, 0)


def click(rate=22050, seconds=0.05):
    """A short percussive tick: filtered noise with a fast decay and a 2 kHz body."""
    rng = random.Random(7)
    samples, low = [], 0.0
    for i in range(int(rate * seconds)):
        t = i / rate
        low += 0.5 * (rng.uniform(-1.0, 1.0) - low)
        envelope = math.exp(-t / 0.008)
        samples.append(0.6 * envelope * (0.6 * low + 0.4 * math.sin(2 * math.pi * 2000 * t)))
    data = b"".join(struct.pack("<h", max(-32767, min(32767, int(round(s * 32767))))) for s in samples)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    fmt = b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16)
    return header + fmt + b"data" + struct.pack("<I", len(data)) + data


def main():
    textures = os.path.join(OUT, "Textures")
    sound = os.path.join(OUT, "Sound")
    os.makedirs(textures, exist_ok=True)
    os.makedirs(sound, exist_ok=True)
    faces = {
        "button_up.png": ((250, 250, 250), (205, 205, 210), (120, 120, 128)),
        "button_over.png": ((255, 255, 235), (225, 225, 190), (120, 120, 100)),
        "button_down.png": ((170, 170, 180), (215, 215, 222), (80, 80, 90)),
    }
    for name, (top, bottom, edge) in faces.items():
        demo_art.write_png(os.path.join(textures, name), WIDTH, HEIGHT, key_face(top, bottom, edge))
    demo_art.write_png(os.path.join(textures, "arrow.png"), 32, 32, arrow)
    with open(os.path.join(sound, "click.ogg"), "wb") as f:
        f.write(click())


if __name__ == "__main__":
    main()
